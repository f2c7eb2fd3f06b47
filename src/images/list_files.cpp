// The image files of a folder, found by their extension.
#include "src/images/images.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace tavrin {

const char* const kImageExtensions[] = {".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff",
                                        ".gif", ".pgm", ".ppm", ".pbm"};
const int kNumImageExtensions = sizeof kImageExtensions / sizeof kImageExtensions[0];

namespace {

// From the last dot, lower case; none when only dots come before it, so
// that a hidden file such as ".png" has no extension.
std::string extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find_first_not_of('.') >= dot) return "";
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool isImageName(const std::string& name) {
    const std::string ext = extensionOf(name);
    return std::any_of(kImageExtensions, kImageExtensions + kNumImageExtensions,
                       [&](const char* e) { return ext == e; });
}

std::string extensionList() {
    std::string list;
    for (int k = 0; k < kNumImageExtensions; ++k) list += (k ? " " : "") + std::string(kImageExtensions[k]);
    return list;
}

}  // namespace

Fault listImageFiles(const std::string& folder, std::vector<std::string>& files) {
    files.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        const int error = errno;
        if (error == ENOENT) return makeFault(FaultKind::UnreadableFile, folder, "no such file or folder: " + folder);
        return makeFault(FaultKind::UnreadableFile, folder,
                         "cannot read the folder " + folder + ": " + std::strerror(error));
    }
    const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info;
        // stat follows links: a link to a file counts, one to a folder or nowhere does not.
        if (isImageName(name) && stat((prefix + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            files.push_back(prefix + name);
        errno = 0;
    }
    const int error = errno;
    closedir(dir);
    if (error != 0) {
        files.clear();
        return makeFault(FaultKind::UnreadableFile, folder,
                         "cannot read the folder " + folder + ": " + std::strerror(error));
    }
    if (files.empty())
        return makeFault(FaultKind::NoImages, folder,
                         "the folder " + folder + " holds no image files (" + extensionList() + ")");
    std::sort(files.begin(), files.end());  // by their bytes, as strcmp orders them
    return Fault{};
}

}  // namespace tavrin
