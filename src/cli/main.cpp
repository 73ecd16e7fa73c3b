/*
 * Sets up a QCoreApplication, drops the program name from the arguments and returns runCli's
 * result as exit status.
 */
#include "Cli.h"

#include <QCoreApplication>

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("ZELQA"));
  QCoreApplication::setApplicationName(QStringLiteral("ZELQA"));
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  return runCli(arguments);
}
