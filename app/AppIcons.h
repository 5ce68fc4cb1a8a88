#pragma once
// The menu and toolbar images, drawn in code so that the program needs no image files.

#include <QIcon>

enum class AppIcon { New, NewAFT, NewHe, Open, Save, AddModel, Inverse, Cut, Copy, Paste, Clear, AddAFT, AddHe, AddRo };

QIcon MakeAppIcon(AppIcon kind);
