// A child that changes nothing of what it was started with, so that a test can read it from /proc: given
// "--pid-file PATH" it writes its pid there (whole, through a rename); then it takes the name "bare-ready",
// which tells that it has settled, and waits until it is ended.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--pid-file") != 0) {
            continue;
        }
        const std::string path = argv[i + 1];
        const std::string partial = path + ".partial";
        if (std::FILE* file = std::fopen(partial.c_str(), "w")) {
            std::fprintf(file, "%d\n", static_cast<int>(::getpid()));
            std::fclose(file);
            std::rename(partial.c_str(), path.c_str());
        }
    }
    ::prctl(PR_SET_NAME, "bare-ready");
    for (;;) {
        ::pause();
    }
}
