/*
 * Builds two constant tables on first use: the commands with their handlers, and the ribbon that
 * arranges some of them. The ribbon refers to commands by name only, so a renamed command must be
 * renamed in both tables. Commands for the algebra operations are not written out here but derived
 * from the operator table, and they appear in no ribbon group. A handler receives the main window
 * as an argument, so the tables hold no window.
 */
#include "Commands.h"

#include "MainWindow.h"

#include "core/Operators.h"

namespace {
// Turns one operator form into a command without a shortcut. The handler keeps its own copy of the
// code word and passes it to runOperation, so it does not depend on the form staying alive.
TCommand op(const TOperationForm &form) {
  const QString word = form.Code;
  return {form.Command, QStringLiteral("Operation"), form.Caption, QString(),
          [word](TFMain &m) { m.runOperation(word); }};
}

// The caption is read as UTF-8 because one of them holds an ellipsis character, which Latin-1
// decoding would turn into three wrong characters. The other texts are plain ASCII.
TCommand cmd(const char *name, const char *category, const char *caption, const char *shortcut,
             void (TFMain::*handler)()) {
  TCommand c{QString::fromLatin1(name), QString::fromLatin1(category), QString::fromUtf8(caption),
             QString::fromLatin1(shortcut), {}};
  // A null member pointer leaves Handler empty, as for GoHelp. Calling an empty std::function
  // throws, so test Handler before running it.
  if (handler) c.Handler = [handler](TFMain &m) { (m.*handler)(); };
  return c;
}
}  // namespace

// The list is built once and then returned by const reference, so pointers to its rows stay valid
// for the rest of the run.
const QList<TCommand> &commandTable() {
  static const QList<TCommand> table = [] {
    QList<TCommand> t = {
        cmd("GoNewProject", "Project", "New Project", "Ctrl+Alt+N", &TFMain::GoNewProjectExecute),
        cmd("GoOpenProject", "Project", "Open Project", "Ctrl+Alt+O", &TFMain::GoOpenProjectExecute),
        cmd("GoCloseProject", "Project", "Close Project", "Ctrl+Alt+C", &TFMain::GoCloseProjectExecute),
        cmd("GoDiagram", "Project", "Show Diagram", "Ctrl+Alt+D", &TFMain::ShowDiagram),
        cmd("GoNewQueryAlgebra", "Query", "New Algebraic Query", "Ctrl+Alt+A", &TFMain::GoNewQueryAlgebraExecute),
        cmd("GoNewQuerySQL", "Query", "New SQL Query", "Ctrl+Alt+S", &TFMain::GoNewQuerySQLExecute),
        cmd("GoOpenQuery", "Query", "Open Query File", "F2", &TFMain::GoOpenQueryExecute),
        cmd("GoSaveQuery", "Query", "Save Query", "F3", &TFMain::GoSaveQueryExecute),
        cmd("GoCompileQuery", "Query", "Compile", "F4", &TFMain::GoCompileQueryExecute),
        cmd("GoExecuteQuery", "Query", "Execute", "F5", &TFMain::GoExecuteQueryExecute),
        cmd("GoExportQuery", "Query", "Export To File", "", &TFMain::GoExportQueryExecute),
        cmd("GoSaveAsExercise", "Query", "Save As Exercise…", "", &TFMain::GoSaveAsExerciseExecute),
        cmd("GoQuit", "Home", "Quit", "", &TFMain::GoQuitExecute),
        cmd("CloseCurrent", "Home", "Close Current Query", "Ctrl+Alt+F", &TFMain::CloseCurrentExecute),
        cmd("CloseAll", "Home", "Close All", "", &TFMain::CloseAllExecute),
        cmd("CloseOthers", "Home", "Close Other Queries", "", &TFMain::CloseOthersExecute),
    };
    // A form with an empty command name gets no row. The others follow the operator table's order
    // and land between the fixed commands above and the help and options rows below.
    for (const TOperator &o : operatorTable())
      for (const TOperationForm &f : o.Forms)
        if (!f.Command.isEmpty()) t << op(f);
    t << QList<TCommand>{
        cmd("GoAbout", "Help", "About", "F1", &TFMain::GoAboutExecute),
        cmd("GoHelp", "Help", "Help", "", nullptr),
        cmd("MyLinkedin", "Help", "My Linkedin", "", &TFMain::MyLinkedinExecute),
        cmd("MyYoutube", "Help", "My Youtube Channel", "", &TFMain::MyYoutubeExecute),
        cmd("MyWebSite", "Help", "My WebSite", "", &TFMain::MyWebSiteExecute),
        cmd("GoDefaultFont", "Options", "Default Font", "", &TFMain::GoDefaultFontExecute),
    };
    return t;
  }();
  return table;
}

const QList<TRibbonTab> &ribbonLayout() {
  // Makes a column of one large button from a single command name.
  auto large = [](const char *name) { return TRibbonColumn{true, {QString::fromLatin1(name)}}; };
  // Makes a column of small buttons, top to bottom in list order. The limit of three is not
  // checked here.
  auto stack = [](QStringList names) { return TRibbonColumn{false, names}; };
  // The nesting is tab, group, column, command name. The compiler cannot check the names, so a
  // misspelt one shows up only when it is looked up.
  static const QList<TRibbonTab> layout = {
      {QStringLiteral("HOME"),
       {{QStringLiteral("Projet"),
         {large("GoNewProject"), large("GoOpenProject"), large("GoCloseProject"), large("GoDiagram")}},
        {QStringLiteral("Query"),
         {large("GoNewQueryAlgebra"), large("GoNewQuerySQL"), large("GoOpenQuery"),
          stack({QStringLiteral("GoSaveQuery"), QStringLiteral("GoExportQuery"), QStringLiteral("GoSaveAsExercise")}),
          stack({QStringLiteral("CloseCurrent"), QStringLiteral("CloseOthers"), QStringLiteral("CloseAll")})}},
        {QStringLiteral("Execution"), {large("GoCompileQuery"), large("GoExecuteQuery")}},
        {QStringLiteral("Options"), {large("GoDefaultFont")}},
        {QStringLiteral("Session"), {large("GoQuit")}}}},
      {QStringLiteral("HELP"),
       {{QStringLiteral("Help"), {large("GoAbout"), large("GoHelp")}},
        {QStringLiteral("Contact"), {large("MyLinkedin"), large("MyYoutube"), large("MyWebSite")}}}},
  };
  return layout;
}
