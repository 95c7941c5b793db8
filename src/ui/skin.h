// The look of every program's windows: the program directory's skinh.she, a Qt style sheet.
#pragma once

#include <QString>

// Applies programDir/skinh.she to the application; the default look when it is missing.
void applyProgramSkin(const QString &programDir);
