// peak_memory PROGRAM [ARGUMENTS...]
// Runs PROGRAM as its child and prints on stdout how it ended ("exit N" or "signal N") and its peak
// resident memory ("peak-kb N").
// The peak that wait4 tells also holds the memory of the process the child was forked from, so a
// caller that holds much cannot measure its child directly; this small process stands between them.
// The child's stdout goes to stderr, so that stdout holds these two lines alone.
#include <csignal>
#include <cstdio>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "peak_memory: expected a program to run\n");
        return 2;
    }
    const pid_t launcher = getpid();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("peak_memory: fork");
        return 2;
    }
    if (child == 0) {
        // A caller that kills us at its deadline takes the child with us.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != launcher)
            _exit(127); // we were gone before the signal was asked for
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execv(argv[1], argv + 1);
        std::perror("peak_memory: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("peak_memory: wait4");
        return 2;
    }
    if (WIFEXITED(status))
        std::printf("exit %d\n", WEXITSTATUS(status));
    else
        std::printf("signal %d\n", WTERMSIG(status));
    std::printf("peak-kb %ld\n", usage.ru_maxrss);
    return 0;
}
