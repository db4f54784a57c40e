# kilnar global ignore=DF001,df014 reason="OPS-12 legacy base" expires=2026-12-31
#kilnar ignore=DF005 reason='two words' expires=+2026-1-5
# kilnar ignore=,
# kilnar ignore=DF072
FROM ubuntu:latest AS build
# kilnar global ignore=DF013
# kilnar ignore=DF013 Reason=a reason=b
# kilnar ignore=SC2086 owner=me
# kilnar ignore=DF001 reason=
RUN apt-get install -y curl \
# kilnar ignore=DF014 inside a continuation
    && echo done
# kilnar ignore=DF014 expires=2026-02-30
# kilnar ignore=DF014 expires=2026/12/31
# kilnar ignore=DF014 expires=20260-01-01
# kilnar ignore=DF014 reason='open
# kilnar ignore=DF014 =x

# an ordinary comment
RUN <<EOF
# kilnar ignore=DF001 inside a heredoc
EOF
# kilnar ignore=DF005 expires=2026-06-15
# kilnar ignore=DF005 expires=2026-07-16
# kilnar ignore=DF005
