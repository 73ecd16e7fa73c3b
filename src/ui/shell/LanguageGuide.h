#pragma once
// The guide to the algebra language inside the program: one HTML page from
// the resources, its table of operations made from the operator table so
// that the guide and the language cannot drift apart. HELP -> Help and the
// about box's help link open it in a window of its own.

#include <QDialog>
#include <QString>

class QTextBrowser;

// The whole page, the operations filled in.
QString languageGuideHtml();
// The table of operations alone: symbol, name, parameters, an example on the
// sample project.
QString operationsGuideHtml();

class TLanguageGuide : public QDialog {
  Q_OBJECT
 public:
  explicit TLanguageGuide(QWidget *parent = nullptr);
  QTextBrowser *Browser = nullptr;
};

// Shows the guide (one window, brought to the front when open already).
TLanguageGuide *showLanguageGuide(QWidget *parent);
