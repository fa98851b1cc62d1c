#pragma once
// The --help texts of the program and of each command.

extern const char* const MainHelp;
extern const char* const RunHelp;
extern const char* const CompareHelp;
extern const char* const ProfilesHelp;
