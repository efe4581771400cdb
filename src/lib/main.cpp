/*
 * Process entry: the shell's return value becomes the exit code.
 */
#include "shell.hpp"

int main() { return zelko::shell::run(); }
