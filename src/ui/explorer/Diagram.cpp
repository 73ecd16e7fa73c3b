#include "Diagram.h"

TFDiagram::TFDiagram(QWidget *parent) : QWidget(parent) {}
void TFDiagram::Save() {}
void TFDiagram::Export() {}
void TFDiagram::Refresh() { DrawProjectDiagram(this); }
void DrawProjectDiagram(TFDiagram *) {}
