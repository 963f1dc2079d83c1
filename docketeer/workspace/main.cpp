// Placeholder entry point until the main window lands.
#include <cstdio>

int main() {
    std::puts("Docketeer built; the main window is not there yet.");
    return 0;
}
