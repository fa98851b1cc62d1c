#include "cli_harness.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

TCliResult Finished(QProcess& process, int timeoutMs) {
  TCliResult r;
  if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) return r;
  r.Status = process.exitCode();
  r.Out = process.readAllStandardOutput();
  r.Err = process.readAllStandardError();
  return r;
}

TCliResult Cli(const QStringList& arguments, const QStringList& environment, const QStringList& runAs) {
  const QString cli = qEnvironmentVariable("TRAINCMP_CLI");
  const QString program = runAs.isEmpty() ? cli : runAs[0];
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& entry : environment) {
    const qsizetype eq = entry.indexOf('=');
    if (eq < 0)
      env.remove(entry);
    else
      env.insert(entry.left(eq), entry.mid(eq + 1));
  }
  process.setProcessEnvironment(env);
  process.start(program, runAs.isEmpty() ? arguments : runAs.mid(1) + QStringList{cli} + arguments);
  return Finished(process, -1);
}

QList<QByteArray> Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> lines = file.readAll().split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& contents) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(contents);
}

bool OneLine(const QByteArray& err) { return err.endsWith('\n') && err.count('\n') == 1; }

QByteArray WithoutProvenance(const QByteArray& json) {
  static const QRegularExpression provenance(",\n *\"provenance\": [^\n]*");
  return QString::fromUtf8(json).remove(provenance).toUtf8();
}
