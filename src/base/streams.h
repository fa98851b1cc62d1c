#pragma once
// The standard streams of a program, held from its start. A program started with standard
// input, output or error closed would hand that descriptor to the first file it opens: its
// summary, or a warning, would then be written into an output file. So every program of the
// project calls HoldStandardStreams() first (it also runs as a constructor, before the other
// initialisers of a program that links this): a closed descriptor 0, 1 or 2 is taken by
// /dev/null opened the other way round (output for 0, input for 1 and 2), so that the number
// is never given to a file and every use of the stream fails as on a closed descriptor, with
// EBADF ("Bad file descriptor"), in this program and in those it starts: a command whose
// standard output was closed reports "cannot write to standard output: Bad file descriptor".

#include <cstddef>

// Holds descriptors 0, 1 and 2; each call after the first does nothing.
void HoldStandardStreams();

// Writes all `size` bytes to descriptor `fd`, going on after an interruption or a short write;
// false once a write fails or writes nothing.
bool WriteAll(int fd, const void* data, size_t size);
