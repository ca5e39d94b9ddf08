#pragma once
// The four static web pages that the settings dialog holds as hidden, read-only text stores. The request
// handler serves each as its lines, every line followed by CR LF. The settings dialog inherits this class.
#include <string>
#include <vector>

class HtmlStorage {
public:
    static const std::vector<std::string>& HTMLStorage_index();
    static const std::vector<std::string>& HTMLStorage_vvod();
    static const std::vector<std::string>& HTMLStorage_poisk();
    static const std::vector<std::string>& HTMLStorage_name2code();
};
