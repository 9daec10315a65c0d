// retrace: the demo in a window. (The window front end is still to come.)
#include <cstdio>

int main() {
    std::fprintf(stderr, "retrace: the window front end is not built yet; use retrace-tool record\n");
    return 1;
}
