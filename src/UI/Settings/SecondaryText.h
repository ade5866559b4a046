// Texts of the settings tabs drawn in the secondary colour of the appearance shown, also after it changes.
#pragma once

class QLabel;

// Draws label in the secondary colour of the palette it inherits, now and after every change of that
// palette (light and dark, a new parent): an explicit colour set once would keep the old appearance's.
void followSecondaryText(QLabel* label);
