#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("ZELQA : Database Learning Platform"));
  label.show();
  return app.exec();
}
