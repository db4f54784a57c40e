#include <cstdio>

int main() {
    std::fputs("kilnar: under construction\n", stderr);
    return 1;
}
