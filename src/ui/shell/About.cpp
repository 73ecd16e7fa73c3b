/*
 * Builds the modal about box in one constructor: a logo, a credits text, the version and a row of
 * links. The links are chosen while the box is built, from the contact settings and from whether a
 * help opener is installed, so a later change to either shows only in a newly built box. Clicking
 * a link goes through the contact functions, which look the address up again at that moment. Each
 * showing refreshes the version text and centres the box on the primary screen.
 */
#include "About.h"

#include "Contacts.h"
#include "Fonts.h"
#include "Version.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSvgWidget>
#include <QVBoxLayout>

// Starts as null, and the constructor does not set it, so whoever creates the box must also store
// it here.
TFAbout *FAbout = nullptr;

TFAbout::TFAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("FAbout"));
  setWindowTitle(QStringLiteral("About"));
  setFixedSize(704, 407);
  setModal(true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  // The bold font is a copy of this one, so both keep the same family and size.
  const QFont georgia = pickFont(QStringLiteral("Georgia"), 16, TFontKind::Serif);
  QFont bold = georgia;
  bold.setBold(true);

  auto *logo = new QSvgWidget(QStringLiteral(":/zelqa/shell/logo.svg"), this);
  logo->setFixedSize(96, 96);

  auto *credits = new QLabel(
      QStringLiteral("%1\n\nA workbench for learning relational databases:\n"
                     "relational algebra checked line by line, translated to SQL and run,\n"
                     "and plain SQL with its query plan.")
          .arg(applicationTitle()),
      this);
  credits->setObjectName(QStringLiteral("Credits"));
  credits->setFont(georgia);
  credits->setAlignment(Qt::AlignCenter);
  credits->setWordWrap(true);

  LVersion = new QLabel(fileVersion(), this);
  LVersion->setObjectName(QStringLiteral("LVersion"));
  // Plain text keeps the label from reading the version string as markup.
  LVersion->setTextFormat(Qt::PlainText);
  LVersion->setFont(bold);
  LVersion->setAlignment(Qt::AlignCenter);

  auto *links = new QHBoxLayout;
  links->addStretch(1);
  // The key selects the setting, the text is what the user sees, and the icon is the base name of
  // an SVG resource.
  const struct {
    const char *key, *text, *icon;
  } targets[] = {{"Linkedin", "Profile", "MyLinkedin"},
                 {"WebSite", "Web site", "MyWebSite"},
                 {"Youtube", "Videos", "MyYoutube"},
                 {"EMail", "E-mail", "GoAbout"}};
  for (const auto &t : targets) {
    // Only the addresses the settings hold are offered.
    if (!hasContactAddress(QLatin1String(t.key))) continue;
    auto *icon = new QSvgWidget(QStringLiteral(":/zelqa/shell/icons/%1.svg").arg(QLatin1String(t.icon)), this);
    icon->setFixedSize(16, 16);
    // The href is only a placeholder that makes the text a link. The real address never enters the
    // label, and the handler works from the key instead.
    auto *link = new QLabel(QStringLiteral("<a href=\"#\" style=\"color: navy;\">%1</a>").arg(QLatin1String(t.text)),
                            this);
    link->setObjectName(QStringLiteral("Link") + QLatin1String(t.key));
    link->setAccessibleName(QLatin1String(t.text));
    link->setFont(georgia);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The handler runs long after the loop has ended, so it captures its own copy of the key.
    const QString key = QLatin1String(t.key);
    connect(link, &QLabel::linkActivated, this, [key] { openContactAddress(key); });
    links->addWidget(icon);
    links->addWidget(link);
    links->addSpacing(18);
  }
  // The program's own help: the guide to the language.
  if (hasProgramHelp()) {
    auto *guide = new QLabel(QStringLiteral("<a href=\"#\" style=\"color: navy;\">Language guide</a>"), this);
    guide->setObjectName(QStringLiteral("LinkHelp"));
    guide->setAccessibleName(QStringLiteral("Language guide"));
    guide->setFont(georgia);
    guide->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(guide, &QLabel::linkActivated, this, [this] {
      // The guide is a window beside the main one; the modal box gives way to it.
      accept();
      openProgramHelp();
    });
    links->addWidget(guide);
  }
  links->addStretch(1);

  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(24, 20, 24, 20);
  box->addWidget(logo, 0, Qt::AlignHCenter);
  box->addWidget(credits, 1);
  box->addWidget(LVersion);
  box->addLayout(links);
}

// The fixed size makes the position computable before the box is visible. For a 704x407 box
// rect().center() is (351, 203), so on a 1920x1040 area at the origin, with centre (959, 519), the
// box moves to (608, 316). Without a primary screen it stays where it was.
void TFAbout::showEvent(QShowEvent *event) {
  LVersion->setText(fileVersion());
  if (QScreen *screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}
