#pragma once
// What the programs a person looks at (the application, its window, the gallery) show, as
// opposed to the deterministic set-up that layout tests pin: glyphs placed as Pango shapes them,
// and the Chinese locale with the Chinese strings tables, unless $TVAPP_LOCALE names another
// locale ("en_US" shows the English texts and formats).
namespace platform::ui {

// Installs the Pango measurer, the locale and the preferred language. Main thread, before the
// first screen is made.
void setUpDisplayForPeople();

}  // namespace platform::ui
