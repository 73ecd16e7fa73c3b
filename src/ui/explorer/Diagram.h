#pragma once
// TFDiagram: the schema diagram frame shown in the "Diagram " tab.

#include <QWidget>

class TFDiagram : public QWidget {
  Q_OBJECT
 public:
  explicit TFDiagram(QWidget *parent = nullptr);
  void Save();
  void Export();
  void Refresh();
};

void DrawProjectDiagram(TFDiagram *Diagram);
