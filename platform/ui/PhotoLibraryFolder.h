#pragma once
// The folder the media picker's library shows, and what in it the picker offers.
//
// The folder: the one given to setPath, else $TVAPP_PICTURES_DIR, else the user's pictures
// folder (XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Pictures) when it is a
// folder, else the sample pictures among the application's resources ("PhotoSamples").
//
// An item is a regular file of the folder itself (no subfolders, no hidden files) whose first
// bytes are a picture's (PNG, JPEG, HEIF: isDecodablePicture) or else a movie's (an MP4/QuickTime
// box), whatever its name; whether it really decodes is known only once it is read. A HEIF
// photo starts with a box too, but its brands say it is a picture: it is never a movie.
#include <string>
#include <vector>

namespace platform::ui {

struct PhotoLibraryItem {
    std::string path;
    bool isMovie = false;
    bool operator==(const PhotoLibraryItem&) const = default;
};

class PhotoLibraryFolder {
public:
    static std::string path();
    // Empty goes back to the settings above.
    static void setPath(std::string path);

    // Whether the folder is there to be listed (a folder, not a file or nothing).
    static bool folderExists(const std::string& folder);
    // The folder's pictures and/or movies, by name; none when it cannot be read.
    static std::vector<PhotoLibraryItem> itemsIn(const std::string& folder, bool pictures, bool movies);
    // The address a chosen file is known by (a percent-escaped file URL).
    static std::string referenceURL(const std::string& path);
};

}  // namespace platform::ui
