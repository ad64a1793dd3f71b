#pragma once
// Fills the process's class registry with every class the application creates by name: the
// application delegate, the home grid, and the sharing and microblog stand-ins. Module screens
// add themselves here as they are built. Safe to call again (a name is replaced, not doubled).
namespace app::core {

void registerApplicationClasses();

}  // namespace app::core
