#pragma once
// Registers the news module's screens and layouts in the process's class registry.
namespace app::news {

void registerNewsClasses();

}  // namespace app::news
