#include "exec_program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

void child_fail(const char *what)
{
    const char *error = strerror(errno);
    (void)!write(STDERR_FILENO, what, strlen(what));
    (void)!write(STDERR_FILENO, ": ", 2);
    (void)!write(STDERR_FILENO, error, strlen(error));
    _exit(127);
}

const char *test_wrapper()
{
    const char *wrapper = getenv("CFGFILTER_TEST_WRAPPER");
    return wrapper != nullptr && wrapper[0] != '\0' ? wrapper : nullptr;
}

// The wrapper finds the program by its bare name in PATH, so that the program still calls itself
// by the name in argv[0] in its messages.
void exec_program(const char *wrapper, const char *program, std::vector<char *> argv)
{
    if (wrapper == nullptr) {
        execv(program, argv.data());
        child_fail("execv");
    }
    std::string program_directory = program;
    program_directory.resize(program_directory.rfind('/'));
    const char *path = getenv("PATH");
    (void)setenv("PATH", (program_directory + ":" + (path != nullptr ? path : "")).c_str(), 1);
    static std::string words;
    words = wrapper;
    std::vector<char *> command;
    for (char *word = strtok(words.data(), " "); word != nullptr; word = strtok(nullptr, " ")) {
        command.push_back(word);
    }
    command.insert(command.end(), argv.begin(), argv.end());
    execvp(command[0], command.data());
    child_fail("execvp");
}
