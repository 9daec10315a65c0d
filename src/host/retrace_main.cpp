// retrace: the demo in a window with sound. As the original, it takes no command line and
// prints nothing in normal use; its exit code is the program's return code.
#include "host/window_front_end.h"

int main() { return host::run_window(); }
