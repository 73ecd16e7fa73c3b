/*
 * Builds the language guide as HTML and shows it in a modeless window. The page comes from the
 * resources, its marker is replaced by a table made from operatorTable(), and the dialog hands the
 * result to a text browser once, when it is constructed.
 */
#include "LanguageGuide.h"

#include "core/Operators.h"
#include "ui/workspaces/SymbolFont.h"

#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

// Q_INIT_RESOURCE declares its function where it stands: outside any namespace.
static void initHelpResources() {
  static bool done = false;
  if (!done) Q_INIT_RESOURCE(help);
  done = true;
}

QString operationsGuideHtml() {
  QString html = QStringLiteral(
      "<table border=\"1\" cellspacing=\"0\"><tr><th>Symbol</th><th>Operation</th><th>Parameters</th>"
      "<th>Example on the sample project</th></tr>");
  for (const TOperator &o : operatorTable()) {
    // Entries of the table that are not operations of the language get no row. Captions equal to
    // the name are left out, so the name is not printed twice in its cell.
    if (!o.isLanguageOperation()) continue;
    QStringList examples, captions;
    for (const TOperationForm &f : o.Forms) {
      if (!f.Caption.isEmpty() && f.Caption != o.Name) captions << f.Caption;
      if (!f.AlgebraBlock.isEmpty()) examples << f.AlgebraBlock.join(QLatin1Char('\n')).toHtmlEscaped();
    }
    html += QStringLiteral("<tr><td class=\"symbol\">%1</td><td><b>%2</b><br/>%3</td><td><code>%4</code></td>"
                           "<td><code>%5</code></td></tr>")
                .arg(o.Symbol.toHtmlEscaped(), o.Name.toHtmlEscaped(), captions.join(QLatin1String(", ")).toHtmlEscaped(),
                     o.Shape.toHtmlEscaped(), examples.join(QLatin1String("<br/>")));
  }
  return html + QStringLiteral("</table>");
}

QString languageGuideHtml() {
  initHelpResources();
  QFile page(QStringLiteral(":/zelqa/help/guide.html"));
  QString html;
  // If the page cannot be opened the guide is empty: without the marker the table has no place to
  // go either.
  if (page.open(QIODevice::ReadOnly)) html = QString::fromUtf8(page.readAll());
  return html.replace(QLatin1String("<!--OPERATIONS-->"), operationsGuideHtml());
}

TLanguageGuide::TLanguageGuide(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LanguageGuide"));
  setWindowTitle(QStringLiteral("ZELQA : The relational algebra language"));
  setModal(false);
  resize(900, 680);
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  Browser = new QTextBrowser(this);
  Browser->setAccessibleName(QStringLiteral("Language guide"));
  Browser->setOpenExternalLinks(false);
  // The symbols of the operations need a font that has them.
  Browser->setFont(withSymbolFallback(Browser->font()));
  Browser->setHtml(languageGuideHtml());
  box->addWidget(Browser);
}

TLanguageGuide *showLanguageGuide(QWidget *parent) {
  // The QPointer turns null when the parent window destroys the guide, so the next call builds a
  // new one instead of using a dead pointer.
  static QPointer<TLanguageGuide> guide;
  if (!guide) guide = new TLanguageGuide(parent);
  guide->show();
  guide->raise();
  guide->activateWindow();
  return guide;
}
