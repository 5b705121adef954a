// Korvel: notes in a tree of categories. The program takes no arguments;
// its data lives beside the program file and its settings in the user's
// configuration folder.
#include "app/program_main.h"

int main(int argc, char** argv) { return korvel::RunKorvel(argc, argv); }
