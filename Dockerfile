# kilnar and ShellCheck on a slim base, run as an unprivileged user.
#   docker build -t kilnar .
#   docker run --rm -i kilnar - < Dockerfile              # one Dockerfile from standard input
#   docker run --rm -v "$PWD:/src:ro" kilnar              # every Dockerfile of a tree
FROM debian:12-slim AS build
RUN apt-get update \
    && apt-get install -y --no-install-recommends \
        g++ cmake ninja-build pkg-config libpcre2-dev libicu-dev libtomlplusplus-dev \
        libyaml-dev nlohmann-json3-dev libssl-dev libfmt-dev \
    && rm -rf /var/lib/apt/lists/*
WORKDIR /build
COPY CMakeLists.txt ./
COPY cmake ./cmake
COPY tools ./tools
COPY src ./src
COPY docs/rules ./docs/rules
# The fully static program: the image needs none of the build's libraries.
RUN cmake -S . -B out -G Ninja -DCMAKE_BUILD_TYPE=Release \
    && cmake --build out --target kilnar-static

FROM debian:12-slim
RUN apt-get update \
    && apt-get install -y --no-install-recommends shellcheck \
    && rm -rf /var/lib/apt/lists/*
COPY --from=build /build/out/kilnar-static /usr/local/bin/kilnar
COPY packaging/debian/copyright /usr/share/doc/kilnar/copyright
USER 65534:65534
WORKDIR /src
ENTRYPOINT ["kilnar"]
