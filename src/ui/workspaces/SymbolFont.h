#pragma once
// The textbook symbols of the operations (σ π ⋈ ⟕ ⋉ ÷ …) are not all in the
// usual interface fonts; a font that may show them names math fonts as its
// fallbacks, so no symbol is drawn as an empty box.

#include <QFont>

QFont withSymbolFallback(const QFont &font);
