#pragma once
// TFDiagram: the schema diagram frame shown in the "Diagram " tab. One box per
// table of CurrentProject, one link per foreign key; the boxes' places and
// sizes reach the project file only through Save.

#include "DiagramView.h"

#include <QHash>
#include <QRect>
#include <QWidget>

class TFDiagram : public QWidget {
  Q_OBJECT
 public:
  explicit TFDiagram(QWidget *parent = nullptr);

  TDiagramView *Diagram;
  // The stored places read by the last DrawProjectDiagram, by exact table name.
  QHash<QString, QRect> Positions;

 private:
  QHash<QString, QRect> SavedPlaces;

 public:

  // Stores every box's place and size, in the view's order. An error ends at
  // that box (the boxes before it are stored) and is shown; false then.
  bool Save();
  // True when a box was moved or sized since the diagram was drawn or saved.
  bool isModified() const;
  // The boxes' places as drawn or last saved; isModified compares with them.
  void markSaved();
  // Asks for a file and writes a picture: a .bmp of what is on screen (the
  // frame less 20 pixels on the right and at the bottom), or a .png or .svg of
  // the whole diagram. A cancelled dialog writes nothing.
  void Export();
  // Writes the picture for `fileName` in the format its suffix names (bmp, png,
  // svg); throws ZelqaError when the file cannot be written.
  void exportTo(const QString &fileName);
  void Refresh();
};

// The entries of the export's save dialog; a name without one of their
// suffixes is written as a bitmap.
extern const QString DiagramExportFilters;

void DrawProjectDiagram(TFDiagram *Diagram);
// Adds the box of one table; nullptr for a name not in the model.
TDiagramBox *DrawTable(const QString &Name, TFDiagram *Diagram);
// Adds the link of foreign key ForeignKeyIndice of TableFrom, whose referenced table is TableTo.
TDiagramLink *DrawLink(const QString &TableFrom, const QString &TableTo, int ForeignKeyIndice, TFDiagram *Diagram);
