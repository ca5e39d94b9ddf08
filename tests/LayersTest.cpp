// The rooms of src/ and their floors: a file includes headers of its own room or of a floor below.
// From the bottom: platform, settings, access, catalogue, reports and maintenance, web, shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::map<std::string, int> Floor = {
    {"platform", 0}, {"settings", 1}, {"access", 2}, {"catalogue", 3}, {"reports", 4},
    {"maintenance", 4}, {"web", 5}, {"shell", 6},
};

// The room a path under src/ belongs to: its first folder.
std::string RoomOf(const fs::path& relative) { return relative.begin()->string(); }

TEST(Layers, EveryIncludeBetweenRoomsGoesDown) {
    const fs::path src = fs::path(VELMOR_SOURCE_DIR) / "src";
    std::vector<std::string> faults;
    int includes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp")) continue;
        const fs::path relative = fs::relative(path, src);
        const std::string room = RoomOf(relative);
        if (!Floor.contains(room)) {
            faults.push_back(relative.string() + " lies in no room");
            continue;
        }
        std::ifstream file(path);
        std::string line;
        for (int number = 1; std::getline(file, line); ++number) {
            const std::string prefix = "#include \"";
            if (!line.starts_with(prefix)) continue;
            const std::string target = line.substr(prefix.size(), line.find('"', prefix.size()) - prefix.size());
            const std::string targetRoom = RoomOf(target);
            ++includes;
            if (targetRoom == room) continue;
            const auto floor = Floor.find(targetRoom);
            if (floor == Floor.end() || floor->second >= Floor.at(room))
                faults.push_back(relative.string() + ":" + std::to_string(number) + " includes " + target);
        }
    }
    EXPECT_GT(includes, 0) << "no source read under " << src;
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string list;
        for (const std::string& fault : faults) list += "\n  " + fault;
        return "not going down:" + list;
    }();
}

}  // namespace
