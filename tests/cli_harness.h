#pragma once
// What the programs that test traincmp-cli share: running the built program (named by
// TRAINCMP_CLI) with its arguments and environment, and reading the files it wrote.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// How a run of the program ended: its exit status and what it wrote to stdout and stderr.
struct TCliResult {
  int Status = -1;
  QByteArray Out, Err;
};

// What a started process returned once it has finished; Status -1 when it did not end
// normally within `timeoutMs` (-1: however long it takes; the tests pass -1, so that a busy
// machine fails none, and leave a command that never ends to the test's own timeout).
TCliResult Finished(QProcess& process, int timeoutMs);

// Runs traincmp-cli with the test's environment, changed by `environment` (NAME=VALUE sets,
// a bare NAME removes), through the program and arguments of `runAs` when given.
TCliResult Cli(const QStringList& arguments, const QStringList& environment = {}, const QStringList& runAs = {});

// The lines of a file, without their newlines; none when it cannot be read.
QList<QByteArray> Lines(const QString& path);

// The bytes of a file; empty when it cannot be read.
QByteArray Contents(const QString& path);

// Writes a file with `contents`, failing the test when it cannot.
void WriteFile(const QString& path, const QByteArray& contents);

// Whether a message is exactly one line, newline included.
bool OneLine(const QByteArray& err);

// The JSON that run, compare and capacity print without its provenance (the last member of
// each object, on one line), which names the command line and the version: for comparing what
// two command lines, or the companion and another front end, computed.
QByteArray WithoutProvenance(const QByteArray& json);
