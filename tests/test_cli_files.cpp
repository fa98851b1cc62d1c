// What traincmp-cli does with its files when something goes wrong: a full disk, a failed
// sync, an interrupt, a reader that leaves, protected or special files, two outputs naming one
// file, a crashed worker. Faults on request come from a preloaded library (TRAINCMP_FAULTS).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "analysis/output.h"

#include "cli_harness.h"

namespace {

// The environment that preloads the fault library with one fault switched on.
QStringList WithFault(const char* fault) {
  return {"LD_PRELOAD=" + qEnvironmentVariable("TRAINCMP_FAULTS"), QString(fault) + "=1",
          "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
}

// Runs a shell script in `folder`, through the command `through` if one is given (a
// program that takes a command to run); $CLI names traincmp-cli.
TCliResult InShell(const QString& script, const QString& folder, const QStringList& through = {}) {
  QProcess process;
  process.setWorkingDirectory(folder);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CLI", qEnvironmentVariable("TRAINCMP_CLI"));
  process.setProcessEnvironment(env);
  const QStringList command = through + QStringList{"sh", "-c", script};
  process.start(command.front(), command.mid(1));
  return Finished(process, -1);
}

// Runs a shell script in a private mount namespace, where it may mount a small file system
// or make device nodes without touching the machine's own; $CLI names traincmp-cli.
// Null when this machine gives the test no mount namespace.
std::optional<TCliResult> InMountNamespace(const QString& script, const QString& folder) {
  QProcess probe;
  probe.start("unshare", {"-m", "true"});
  if (!probe.waitForFinished(-1) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    return std::nullopt;
  return InShell(script, folder, {"unshare", "-m"});
}

// The environment that preloads the fault library and holds the command at `point` (write:N,
// frame:N or commit), where it tells the FIFO `fifo`.
QStringList HeldAt(const QString& point, const QString& fifo) {
  return {"LD_PRELOAD=" + qEnvironmentVariable("TRAINCMP_FAULTS"), "TRAINCMP_FAULT_HOLD=" + fifo,
          "TRAINCMP_FAULT_HOLD_AT=" + point, "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
}

// Waits until the process `pid` tells the FIFO open for reading as `fifo` that it is held, and
// returns the point it names; empty when the process ended first. No time limit: a command
// that never gets there is a fault that the test's own timeout reports.
QByteArray WaitUntilHeld(int fifo, pid_t pid) {
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) return {};
  QByteArray told;
  pollfd watched[2] = {{fifo, POLLIN, 0}, {process, POLLIN, 0}};
  while (!told.endsWith('\n')) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if ((watched[0].revents & POLLIN) != 0) {
      char buffer[64];
      const ssize_t n = ::read(fifo, buffer, sizeof buffer);
      if (n > 0) told.append(buffer, n);
      continue;
    }
    if ((watched[1].revents & POLLIN) != 0) break;  // ended without being held
  }
  ::close(process);
  return told.endsWith('\n') ? told.chopped(1) : QByteArray();
}

// The hidden files in a folder: temporaries left behind.
QStringList HiddenFiles(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QRegularExpression("^\\."));
}

// Whether /dev/full is the full device (character device 1, 7), which a test that needs a
// write to fail with ENOSPC writes to; else why not, for the test to skip with.
QString FullDeviceMissing() {
  struct stat st {};
  if (::stat("/dev/full", &st) != 0) return "no /dev/full on this machine";
  if (!S_ISCHR(st.st_mode) || major(st.st_rdev) != 1 || minor(st.st_rdev) != 7)
    return "/dev/full on this machine is not the full device (character device 1, 7)";
  return {};
}

// A command that failed (status 1) with one line naming `cause`, and left `file` in `folder`
// with the contents it had and nothing beside it.
void CheckFailedAndKept(const TCliResult& r, const char* cause, const QString& folder, const QString& file,
                        const QByteArray& contents) {
  QCOMPARE(r.Status, 1);
  QVERIFY2(OneLine(r.Err) && r.Err.contains(cause), r.Err.constData());
  QCOMPARE(Contents(folder + "/" + file), contents);
  QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{file});
}

}  // namespace

class TestCliFiles : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QFile::exists(qEnvironmentVariable("TRAINCMP_CLI")), "TRAINCMP_CLI names the built traincmp-cli");
  }

  // A run that fails on one output keeps the good file that another output names.
  void failedRunKeepsExistingFile() {
    QTemporaryDir dir;
    const QString events = dir.filePath("events.csv");
    {
      QFile file(events);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("good\n");
    }
    const TCliResult r = Cli({"run", "--length", "3", "--ticks", "10", "--events", events, "--trace",
                              "/nonexistent-dir/t.csv"});
    QCOMPARE(r.Status, 1);
    QCOMPARE(Contents(events), QByteArray("good\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"events.csv"});
  }

  // Numbers are written with '.' in every output whatever locale the environment names;
  // a decimal comma would break JSON and add columns to CSV rows.
  void outputsIgnoreTheLocale_data() {
    QTest::addColumn<QString>("variable");
    QTest::newRow("LC_ALL") << "LC_ALL";
    QTest::newRow("LANG") << "LANG";
    QTest::newRow("LC_NUMERIC") << "LC_NUMERIC";
  }
  void outputsIgnoreTheLocale() {
    QFETCH(QString, variable);
    QTemporaryDir dir;
    if (!localeMade_) {
      QProcess localedef;
      localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", localeDir_.filePath("de_DE.UTF-8")});
      QVERIFY(localedef.waitForFinished(-1));
      localeMade_ = true;
    }
    const QStringList german{"LOCPATH=" + localeDir_.path(), "LC_ALL", "LANG", "LC_NUMERIC", variable + "=de_DE.UTF-8"};
    // The locale is in force: a program that follows it writes a decimal comma.
    QProcess printf;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& e : german) e.contains('=') ? env.insert(e.section('=', 0, 0), e.section('=', 1)) : env.remove(e);
    printf.setProcessEnvironment(env);
    printf.start("/usr/bin/printf", {"%.1f", "1.5"});
    QVERIFY(printf.waitForFinished(-1));
    QCOMPARE(printf.readAllStandardOutput(), QByteArray("1,5"));

    const QString events = dir.filePath("e.csv"), trace = dir.filePath("t.csv"), profiles = dir.filePath("p.csv");
    // By traincmp-cli alone, and by its drawing program, whose toolkit reads the locale.
    for (const QStringList& drawing : {QStringList{}, QStringList{"--space-time", dir.filePath("st.png")}}) {
      const TCliResult json = Cli(QStringList{"run", "--length", "2", "--ticks", "300", "--seed", "1", "--json",
                                              "--events", events, "--trace", trace, "--every", "300"} + drawing,
                                  german);
      QCOMPARE(json.Status, 0);
      QJsonParseError error;
      const QJsonDocument doc = QJsonDocument::fromJson(json.Out, &error);
      QVERIFY2(error.error == QJsonParseError::NoError, json.Out.constData());
      QCOMPARE(doc["seconds"].toDouble(), 16.68);
      const QList<QByteArray> traceLines = Lines(trace);
      QCOMPARE(traceLines.size(), 2001);
      QVERIFY(traceLines[1].contains('.'));
      for (const QByteArray& line : traceLines) QCOMPARE(line.count(','), traceLines[0].count(','));
    }
    const TCliResult table = Cli({"run", "--length", "2", "--ticks", "300", "--seed", "1"}, german);
    QVERIFY2(table.Out.contains("(16.7 s)"), table.Out.constData());
    QCOMPARE(Cli({"profiles", "--csv", profiles}, german).Status, 0);
    QCOMPARE(Lines(profiles).value(2).left(7), QByteArray("1,0.01,"));
  }

  // A command that writes several files replaces every one of them or none: with the file
  // system of the diagram or the video full, the command fails naming that file, the events
  // file beside it keeps its old contents, and nothing is left on the full one.
  void fullDiskReplacesNoFile_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("full");
    QTest::newRow("space-time diagram") << "8k" << "--ticks 50 --space-time tiny/st.png" << "tiny/st.png";
    QTest::newRow("video") << "16k" << "--ticks 200 --video tiny/v.mp4" << "tiny/v.mp4";
  }
  void fullDiskReplacesNoFile() {
    QFETCH(QString, size);
    QFETCH(QString, options);
    QFETCH(QString, full);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("big") && QDir(dir.path()).mkpath("tiny"));
    WriteFile(dir.filePath("big/ev.csv"), "old\n");
    const auto r = InMountNamespace("mount -t tmpfs -o size=" + size +
                                        " tmpfs tiny && { \"$CLI\" run --length 3 --seed 1 --events big/ev.csv " +
                                        options + "; s=$?; ls -A tiny; exit $s; }",
                                    dir.path());
    if (!r) QSKIP("no private mount namespace on this machine");
    QCOMPARE(r->Status, 1);
    QVERIFY2(OneLine(r->Err) && r->Err.contains(full.toUtf8()) && r->Err.contains("No space left on device"),
             r->Err.constData());
    QVERIFY2(r->Out.isEmpty(), r->Out.constData());  // no summary, and nothing left in tiny/
    QCOMPARE(Contents(dir.filePath("big/ev.csv")), QByteArray("old\n"));
    QCOMPARE(QDir(dir.filePath("big")).entryList(QDir::Files | QDir::Hidden), QStringList{"ev.csv"});
  }

  // A sync that fails is a write that failed: exit 1, the cause named, the old file kept.
  void failedSyncFailsTheCommand() {
    QTemporaryDir dir;
    const QString events = dir.filePath("ev.csv");
    WriteFile(events, "old\n");
    const TCliResult r = Cli({"run", "--length", "3", "--ticks", "50", "--events", events}, WithFault("TRAINCMP_FAULT_SYNC"));
    QCOMPARE(r.Status, 1);
    QVERIFY2(OneLine(r.Err) && r.Err.contains("ev.csv") && r.Err.contains("Input/output error"), r.Err.constData());
    QCOMPARE(Contents(events), QByteArray("old\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ev.csv"});
  }

  // When a rename fails after others succeeded, the error says which files were replaced.
  void commitThatFailsMidwayNamesTheReplacedFiles() {
    QTemporaryDir dir;
    const QString first = dir.filePath("a.csv"), second = dir.filePath("b.csv");
    WriteFile(first, "old\n");
    WriteFile(second, "old\n");
    TOutputFile a, b;
    QVERIFY(a.Open(first.toStdString()) && b.Open(second.toStdString()));
    a.Write(std::string("new\n"));
    b.Write(std::string("new\n"));
    // The second target turns into a folder before the commit; nothing can replace it.
    QVERIFY(QFile::remove(second) && QDir(dir.path()).mkdir("b.csv"));
    std::string error;
    const std::vector<TOutputFile*> outputs{&a, &b};
    QVERIFY(!CommitOutputs(outputs, error));
    QVERIFY2(error.find("b.csv") != std::string::npos, error.c_str());
    QVERIFY2(error.find("already replaced: " + first.toStdString()) != std::string::npos, error.c_str());
    QCOMPARE(Contents(first), QByteArray("new\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.csv"});
  }

  // An interrupted or killed command leaves neither its temporary files nor a replaced
  // target: while it writes a trace (and events), well into the encoding of a video, during a
  // comparison, and at the commit itself; on a tmpfs as on the test's own file system, and
  // where temporaries must have names. The fault library holds the command at the point (its
  // first write into a file, its 20th video frame, its first link or rename) and the signal
  // reaches it there.
  void interruptLeavesNoFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("arguments");  // TARGET stands for the file
    QTest::addColumn<QString>("point");          // where the command is held
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("tmpfs");
    QTest::addColumn<bool>("named");             // temporaries must have names
    const QStringList run{"run", "--length", "10", "--seed", "1"};
    const QStringList trace = run + QStringList{"--trace", "TARGET", "--every", "1"};
    const QStringList video = run + QStringList{"--video", "TARGET"};
    // Written in whole before its commit: a short run.
    const QStringList shortTrace = trace + QStringList{"--ticks", "200"};
    QTest::newRow("trace") << "t.csv" << trace << "write:1" << SIGINT << false << false;
    QTest::newRow("video") << "v.webm" << video << "frame:20" << SIGINT << false << false;
    QTest::newRow("trace, named temporary") << "t.csv" << trace << "write:1" << SIGINT << false << true;
    QTest::newRow("trace, named temporary, at its commit") << "t.csv" << shortTrace << "commit" << SIGINT << false << true;
    QTest::newRow("trace and events, killed on tmpfs")
        << "t.csv" << trace + QStringList{"--events", "events.csv"} << "write:1" << SIGKILL << true << false;
    QTest::newRow("trace and events, killed at their commit on tmpfs")
        << "t.csv" << shortTrace + QStringList{"--events", "events.csv"} << "commit" << SIGKILL << true << false;
    QTest::newRow("video, killed on tmpfs") << "v.webm" << video << "frame:20" << SIGKILL << true << false;
    QTest::newRow("compare, killed on tmpfs") << "c.csv" << QStringList{"compare", "--csv", "TARGET"} << "write:1"
                                              << SIGKILL << true << false;
  }
  void interruptLeavesNoFile() {
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    QFETCH(QString, point);
    QFETCH(int, signal);
    QFETCH(bool, tmpfs);
    QFETCH(bool, named);
    if (tmpfs && !QDir("/dev/shm").exists()) QSKIP("no /dev/shm on this machine");
    QTemporaryDir dir(tmpfs ? "/dev/shm/test_cli-XXXXXX" : QDir::tempPath() + "/test_cli-XXXXXX");
    QTemporaryDir holdDir;
    QVERIFY(dir.isValid() && holdDir.isValid());
    const QString fifoPath = holdDir.filePath("hold");
    QVERIFY(::mkfifo(qPrintable(fifoPath), 0600) == 0);
    // Open before the command starts, without waiting for a writer: the command's open then
    // never blocks.
    const int fifo = ::open(qPrintable(fifoPath), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fifo >= 0);
    const QString target = dir.filePath(file);
    WriteFile(target, "old\n");
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList environment = HeldAt(point, fifoPath);
    if (named) environment << "TRAINCMP_FAULT_NO_TMPFILE=1";
    for (const QString& entry : environment) env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(env);
    arguments.replaceInStrings("TARGET", target);
    process.start(qEnvironmentVariable("TRAINCMP_CLI"), arguments);
    QVERIFY(process.waitForStarted());
    // The pid is kept: once the process has ended QProcess answers 0, and a signal to 0 would
    // go to this test's own process group.
    const auto pid = static_cast<pid_t>(process.processId());
    QVERIFY(pid > 0);
    const QByteArray held = WaitUntilHeld(fifo, pid);
    ::close(fifo);
    QVERIFY2(held == point.section(':', 0, 0).toUtf8(), "the command ended before it reached the point");
    ::kill(pid, signal);
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
    QCOMPARE(Contents(target), QByteArray("old\n"));
  }

  // A file name as long as the file system allows is written, its temporary named or not.
  void longestNameIsWritten_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("unnamed temporary") << QStringList{};
    QTest::newRow("named temporary") << WithFault("TRAINCMP_FAULT_NO_TMPFILE");
  }
  void longestNameIsWritten() {
    QFETCH(QStringList, environment);
    QTemporaryDir dir;
    const QString name = QString(251, 'e') + ".csv";
    const TCliResult r = Cli({"run", "--length", "3", "--ticks", "50", "--seed", "1", "--events", dir.filePath(name)},
                             environment);
    QVERIFY2(r.Status == 0, r.Err.constData());
    QCOMPARE(Lines(dir.filePath(name)).value(0), QByteArray("tick,lane,vehicle,from,to,train"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
  }

  // A target its owner may not write is refused, as a shell's redirection refuses it, and
  // kept as it is.
  void writeProtectedTargetIsRefused() {
    if (geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
      QSKIP("needs root and setpriv to run the program as an unprivileged user");
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const TCliResult r = InShell(
        "echo OLD > ro.csv && chmod 444 ro.csv && \"$CLI\" run --length 3 --ticks 10 --events ro.csv", dir.path(),
        {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    CheckFailedAndKept(r, "ro.csv: Permission denied", dir.path(), "ro.csv", "OLD\n");
  }

  // Standard output sent to a file is one more writer of that file: an output naming it,
  // however spelt, is refused as two outputs to standard output are; another file is not.
  void standardOutputsFileIsNoOtherOutput_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    const QString run = "\"$CLI\" run --length 3 --ticks 200 --seed 1 ";
    QTest::newRow("/dev/stdout and '-'") << run + "--events /dev/stdout --trace - > x.csv" << 2;
    QTest::newRow("/proc/self/fd/1 and '-'") << run + "--events /proc/self/fd/1 --trace - > x.csv" << 2;
    QTest::newRow("a file and '-' into it") << run + "--events x.csv --trace - > x.csv" << 2;
    QTest::newRow("the summary into an output") << run + "--events x.csv > x.csv" << 2;
    QTest::newRow("compare's summary into its table") << "\"$CLI\" compare --ticks 10 --csv x.csv > x.csv" << 2;
    QTest::newRow("the summary into another file") << run + "--events e.csv > x.csv" << 0;
  }
  void standardOutputsFileIsNoOtherOutput() {
    QFETCH(QString, command);
    QFETCH(int, status);
    QTemporaryDir dir;
    const TCliResult r = InShell(command, dir.path());
    QCOMPARE(r.Status, status);
    if (status == 2) QVERIFY2(OneLine(r.Err) && r.Err.contains("standard output"), r.Err.constData());
    QCOMPARE(HiddenFiles(dir.path()), QStringList{});
  }

  // Standard output or a FIFO whose reader has gone: one line, exit 1, no temporary left and
  // no file replaced (where the program used to die of SIGPIPE without a word).
  void readerThatLeavesFailsTheCommand_data() {
    QTest::addColumn<QString>("script");
    const QString run = "\"$CLI\" run --length 3 --seed 1 --events ev.csv ";
    QTest::newRow("pipe") << "{ " + run + "--trace -; echo $? > status; } | head -c 100 > /dev/null; exit $(cat status)";
    QTest::newRow("fifo") << "mkfifo fifo && { head -c 100 fifo > /dev/null & } && " + run + "--trace fifo; s=$?; wait; exit $s";
  }
  void readerThatLeavesFailsTheCommand() {
    QFETCH(QString, script);
    QTemporaryDir dir;
    WriteFile(dir.filePath("ev.csv"), "old\n");
    const TCliResult r = InShell(script, dir.path());
    QCOMPARE(r.Status, 1);
    QVERIFY2(OneLine(r.Err) && r.Err.contains("Broken pipe"), r.Err.constData());
    QCOMPARE(Contents(dir.filePath("ev.csv")), QByteArray("old\n"));
    QCOMPARE(HiddenFiles(dir.path()), QStringList{});
  }

  // The summary is written before any file is replaced: with standard output on a full
  // device the command fails and every file keeps what it had.
  void fullStandardOutputReplacesNoFile_data() {
    QTest::addColumn<QString>("options");
    QTest::newRow("events") << "run --length 3 --ticks 50 --seed 1 --events ev.csv";
    QTest::newRow("json") << "run --length 3 --ticks 50 --seed 1 --json --events ev.csv";
    QTest::newRow("csv and picture") << "run --length 3 --ticks 50 --seed 1 --csv ev.csv --picture p.png";
    QTest::newRow("compare") << "compare --ticks 50 --csv ev.csv";
  }
  void fullStandardOutputReplacesNoFile() {
    QFETCH(QString, options);
    if (const QString missing = FullDeviceMissing(); !missing.isEmpty()) QSKIP(qPrintable(missing));
    QTemporaryDir dir;
    WriteFile(dir.filePath("ev.csv"), "old\n");
    const TCliResult r = InShell("\"$CLI\" " + options + " > /dev/full", dir.path());
    CheckFailedAndKept(r, "cannot write to standard output", dir.path(), "ev.csv", "old\n");
  }

  // Whatever keeps the summary from standard output fails the command with one line that
  // names the cause, and no file is replaced.
  void standardOutputFailureNamesItsCause_data() {
    QTest::addColumn<QString>("redirection");
    QTest::addColumn<QString>("cause");
    QTest::newRow("closed") << ">&-" << "Bad file descriptor";
    // A FIFO opened for reading and writing, then for writing, and the first closed: a pipe
    // with no reader left, whatever the speed of the machine.
    QTest::newRow("pipe without a reader") << "4<>fifo 5>fifo 4<&- >&5" << "Broken pipe";
    QTest::newRow("file-size limit") << "> out.txt" << "File too large";
    QTest::newRow("full device") << "> /dev/full" << "No space left on device";
  }
  void standardOutputFailureNamesItsCause() {
    QFETCH(QString, redirection);
    QFETCH(QString, cause);
    if (redirection.contains("/dev/full"))
      if (const QString missing = FullDeviceMissing(); !missing.isEmpty()) QSKIP(qPrintable(missing));
    QTemporaryDir dir;
    WriteFile(dir.filePath("ev.csv"), "old\n");
    // The summary is 5.8 KB, the CSV 3.8 KB (runs of 5 ticks leave most of its fields empty,
    // where the table pads a "-" to its column): under a limit of 4.5 KiB (in blocks of 512
    // bytes) only the summary goes over it.
    const TCliResult r = InShell("mkfifo fifo && ulimit -f 9 && \"$CLI\" compare --ticks 5 --csv ev.csv " + redirection,
                                 dir.path());
    QCOMPARE(r.Status, 1);
    QVERIFY2(OneLine(r.Err) && r.Err.contains("cannot write to standard output: " + cause.toUtf8() + "; no file was replaced"),
             r.Err.constData());
    QCOMPARE(Contents(dir.filePath("ev.csv")), QByteArray("old\n"));
    QCOMPARE(HiddenFiles(dir.path()), QStringList{});
  }

  // A standard stream closed when the command starts is no file of the command's: no output
  // gets its descriptor. With standard output closed, every command that writes fails as on
  // any stream it cannot write, and replaces and leaves no file; with standard error closed
  // its warnings go nowhere, and never into an output.
  void closedStandardStreamIsNoOutput_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");  // empty: the command succeeds
    const QString run = "\"$CLI\" run --length 3 --ticks 50 --seed 1 ";
    const QString failed = "cannot write to standard output: Bad file descriptor; no file was replaced";
    QTest::newRow("run --events") << run + "--events a.csv >&-" << failed;
    QTest::newRow("run --csv") << run + "--csv a.csv >&-" << failed;
    QTest::newRow("run --trace") << run + "--trace a.csv --json >&-" << failed;
    QTest::newRow("run --save-scenario") << run + "--save-scenario a.csv >&-" << failed;
    QTest::newRow("compare --csv") << "\"$CLI\" compare --ticks 50 --lengths 1,2 --csv a.csv >&-" << failed;
    QTest::newRow("compare --csv -") << "\"$CLI\" compare --ticks 50 --lengths 1,2 --csv - >&-"
                                     << "cannot write to standard output: Bad file descriptor";
    QTest::newRow("capacity --csv") << "\"$CLI\" capacity --lengths 1 --csv a.csv >&-" << failed;
    QTest::newRow("picture") << run + "--picture p.png >&-" << failed;
    QTest::newRow("video") << "\"$CLI\" run --length 3 --ticks 20 --seed 1 --video v.mp4 >&-" << failed;
    QTest::newRow("standard input too") << run + "--events a.csv <&- >&-" << failed;
    QTest::newRow("warning, standard error closed")
        << "\"$CLI\" run --length 5 --seed 1 --set-length2 1500:2 --events a.csv 2>&- > /dev/null" << "";
  }
  void closedStandardStreamIsNoOutput() {
    QFETCH(QString, command);
    QFETCH(QString, message);
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.csv"), "old\n");
    const TCliResult r = InShell(command, dir.path());
    if (!message.isEmpty()) {
      CheckFailedAndKept(r, qPrintable(message), dir.path(), "a.csv", "old\n");
      return;
    }
    QVERIFY2(r.Status == 0, r.Err.constData());
    const QByteArray events = Contents(dir.filePath("a.csv"));
    QVERIFY(events.startsWith("tick,lane,vehicle,from,to,train\n"));
    QVERIFY2(!events.contains("traincmp-cli") && !events.contains("warning"), events.right(300).constData());
  }

  // Under a small memory limit both programs say in one line, as every message of theirs,
  // why they cannot go on, where they used to die of SIGSEGV before their first word: the
  // run cannot have its tables, the drawing program cannot be loaded.
  void smallMemoryLimitIsOneLine_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("status");
    QTest::newRow("run") << "--ticks 20" << 1;
    QTest::newRow("picture") << "--ticks 20 --picture p.png" << 127;  // the loader's own status
  }
  void smallMemoryLimitIsOneLine() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than any small limit allows");
#endif
    QFETCH(QString, options);
    QFETCH(int, status);
    QTemporaryDir dir;
    const TCliResult r = InShell("ulimit -v 20000 && \"$CLI\" run --length 3 --seed 1 " + options, dir.path());
    QCOMPARE(r.Status, status);
    QVERIFY2(OneLine(r.Err) && r.Err.startsWith("traincmp-cli: "), r.Err.constData());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
  }

  // A target that exists and is not a regular file is written through as a stream and
  // stays what it was; a write error on it fails the command.
  void specialFilesAreWrittenThrough_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("received");
    const QString devices = "mount -t tmpfs tmpfs dev && mknod dev/null c 1 3 && mknod dev/full c 1 7 && ";
    const QString run = "\"$CLI\" run --length 3 --ticks 50 --seed 1 ";
    QTest::newRow("null device") << devices + run + "--events dev/null; s=$?; test -c dev/null || s=99; exit $s" << 0
                                 << "" << QByteArray();
    QTest::newRow("full device") << devices + run + "--events dev/full; s=$?; test -c dev/full || s=99; exit $s" << 1
                                 << "No space left on device" << QByteArray();
    QTest::newRow("fifo") << "mkfifo f && { cat f > got & } && " + run + "--events f; s=$?; wait; test -p f || s=99; exit $s"
                          << 0 << "" << QByteArray("tick,lane,vehicle,from,to,train\n");
    QTest::newRow("symbolic link loop") << "ln -s loop loop && " + run + "--events loop; s=$?; test -L loop || s=99; exit $s"
                                        << 1 << "Too many levels of symbolic links" << QByteArray();
  }
  void specialFilesAreWrittenThrough() {
    QFETCH(QString, script);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QByteArray, received);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("dev"));
    const auto r = InMountNamespace(script, dir.path());
    if (!r) QSKIP("no private mount namespace on this machine");
    QCOMPARE(r->Status, status);
    if (!message.isEmpty()) QVERIFY2(OneLine(r->Err) && r->Err.contains(message.toUtf8()), r->Err.constData());
    if (!received.isEmpty()) QVERIFY(Contents(dir.filePath("got")).startsWith(received));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.")), QStringList{});
  }

  // "-" is standard output for one output; the summary then goes to stderr.
  void dashIsStandardOutput() {
    const TCliResult events = Cli({"run", "--length", "3", "--ticks", "400", "--seed", "1", "--events", "-"});
    QCOMPARE(events.Status, 0);
    QVERIFY(events.Out.startsWith("tick,lane,vehicle,from,to,train\n") && events.Out.count('\n') > 10);
    QVERIFY2(events.Err.startsWith("Train length 3, 400 ticks"), events.Err.constData());
    QTemporaryDir dir;
    const QString file = dir.filePath("p.png");
    const TCliResult picture = Cli({"run", "--length", "3", "--ticks", "40", "--seed", "1", "--picture", "-", "--json"});
    QCOMPARE(picture.Status, 0);
    QCOMPARE(Cli({"run", "--length", "3", "--ticks", "40", "--seed", "1", "--picture", file}).Status, 0);
    QCOMPARE(picture.Out, Contents(file));
    QVERIFY(QJsonDocument::fromJson(picture.Err).isObject());
  }

  // Two outputs naming one file are refused however they spell it.
  void sameFileTwiceIsRefused_data() {
    QTest::addColumn<QStringList>("outputs");
    QTest::newRow("link to the file") << QStringList{"--events", "a.csv", "--trace", "link.csv"};
    QTest::newRow("link to the folder") << QStringList{"--events", "a.csv", "--trace", "here/a.csv"};
    QTest::newRow("new file through a link to the folder") << QStringList{"--events", "new.csv", "--trace", "here/new.csv"};
    QTest::newRow("dot") << QStringList{"--events", "./a.csv", "--trace", "a.csv"};
    QTest::newRow("standard output twice") << QStringList{"--events", "-", "--trace", "-"};
  }
  void sameFileTwiceIsRefused() {
    QFETCH(QStringList, outputs);
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.csv"), "old\n");
    QVERIFY(QFile::link("a.csv", dir.filePath("link.csv")) && QFile::link(".", dir.filePath("here")));
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(qEnvironmentVariable("TRAINCMP_CLI"), QStringList{"run", "--length", "3", "--ticks", "10"} + outputs);
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(OneLine(process.readAllStandardError()));
    QCOMPARE(Contents(dir.filePath("a.csv")), QByteArray("old\n"));
    QVERIFY(!QFile::exists(dir.filePath("new.csv")));
  }

  // No output may replace the scenario file the command reads, however spelt, as two outputs
  // may not name one file; --save-scenario may, as it writes a scenario again.
  void outputOntoTheScenarioReadIsRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    const QStringList run{"run", "--length", "3", "--ticks", "10"};
    QTest::newRow("run --events") << run + QStringList{"--scenario", "s.toml", "--events", "s.toml"} << 2;
    QTest::newRow("through a link") << run + QStringList{"--scenario", "link.toml", "--csv", "s.toml"} << 2;
    QTest::newRow("onto the link") << run + QStringList{"--scenario", "s.toml", "--trace", "link.toml"} << 2;
    QTest::newRow("compare --csv")
        << QStringList{"compare", "--ticks", "10", "--lengths", "1", "--scenario", "s.toml", "--csv", "s.toml"} << 2;
    QTest::newRow("capacity --csv") << QStringList{"capacity", "--lengths", "1", "--scenario", "s.toml", "--csv", "s.toml"}
                                    << 2;
    QTest::newRow("--save-scenario onto it") << run + QStringList{"--scenario", "s.toml", "--save-scenario", "link.toml"} << 0;
  }
  void outputOntoTheScenarioReadIsRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QTemporaryDir dir;
    const QByteArray scenario = "slow_mps = 3.0\n";
    WriteFile(dir.filePath("s.toml"), scenario);
    QVERIFY(QFile::link("s.toml", dir.filePath("link.toml")));
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(qEnvironmentVariable("TRAINCMP_CLI"), arguments);
    const TCliResult r = Finished(process, -1);
    QVERIFY2(r.Status == status, r.Err.constData());
    if (status == 0) {
      QVERIFY(Contents(dir.filePath("s.toml")).contains("[run]"));
      return;
    }
    QVERIFY2(OneLine(r.Err) && r.Err.contains("is the scenario file the command reads"), r.Err.constData());
    QCOMPARE(Contents(dir.filePath("s.toml")), scenario);
    QCOMPARE(HiddenFiles(dir.path()), QStringList{});
  }

  // A file still to be made is known by its folder's device and inode and its name: one new
  // file named through a bind mount of its folder, which no path spelling shows, is one file.
  void newFileThroughABindMountIsOneFile() {
    QTemporaryDir dir;
    const auto r = InMountNamespace("mkdir d1 d2 && { mount --bind d1 d2 || exit 77; } && "
                                    "\"$CLI\" run --length 3 --ticks 10 --events d1/a.csv --trace d2/a.csv",
                                    dir.path());
    if (!r || r->Status == 77) QSKIP("no private mount namespace with bind mounts on this machine");
    QCOMPARE(r->Status, 2);
    QVERIFY2(OneLine(r->Err) && r->Err.contains("two outputs name the same file 'd2/a.csv'"), r->Err.constData());
    QVERIFY(!QFile::exists(dir.filePath("d1/a.csv")));
  }

  // Files are one file when both their device and their inode are equal: equal inode
  // numbers (here made so for every file) on two devices are two files.
  void sameInodeOnAnotherDeviceIsAnotherFile_data() {
    QTest::addColumn<bool>("otherDevice");
    QTest::addColumn<int>("status");
    QTest::newRow("same device") << false << 2;
    QTest::newRow("other device") << true << 0;
  }
  void sameInodeOnAnotherDeviceIsAnotherFile() {
    QFETCH(bool, otherDevice);
    QFETCH(int, status);
    QTemporaryDir dir, shm("/dev/shm/test_cli-XXXXXX");
    struct stat here {}, there {};
    if (!shm.isValid() || ::stat(qPrintable(dir.path()), &here) != 0 || ::stat(qPrintable(shm.path()), &there) != 0 ||
        here.st_dev == there.st_dev)
      QSKIP("no second file system in /dev/shm");
    const QString events = dir.filePath("e.csv"), trace = (otherDevice ? shm : dir).filePath("t.csv");
    WriteFile(events, "old\n");
    WriteFile(trace, "old\n");
    const TCliResult r = Cli({"run", "--length", "3", "--ticks", "10", "--events", events, "--trace", trace},
                             WithFault("TRAINCMP_FAULT_INODE"));
    QVERIFY2(r.Status == status, r.Err.constData());
    QCOMPARE(Contents(events) == "old\n", status != 0);
  }

  // A worker of compare that crashes fails the command; its lengths are not quietly rerun.
  void crashedWorkerFailsCompare() {
    QTemporaryDir dir;
    const QString csv = dir.filePath("c.csv");
    // Two processors at least, so that compare forks its workers on a machine with one.
    const TCliResult r = Cli({"compare", "--ticks", "100", "--csv", csv},
                             WithFault("TRAINCMP_FAULT_CHILD") << "TRAINCMP_FAULT_PROCESSORS=2");
    QCOMPARE(r.Status, 1);
    QVERIFY2(OneLine(r.Err) && r.Err.contains("worker") && r.Err.contains("signal 6"), r.Err.constData());
    QVERIFY(r.Out.isEmpty());
    QVERIFY(!QFile::exists(csv));
  }

 private:
  // A German locale, made from the system's sources (the locales package) so that no system
  // locale need be installed, once for every row of outputsIgnoreTheLocale.
  QTemporaryDir localeDir_;
  bool localeMade_ = false;
};

QTEST_GUILESS_MAIN(TestCliFiles)
#include "test_cli_files.moc"
