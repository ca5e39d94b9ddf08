#pragma once
// The program: the application's title and help file, the windows in their fixed order, the message
// loop until the exit routine ends it.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Form.h"

// Every window of the program, each once, in the order of creation; each global instance variable
// is set as its window is created and cleared as it is destroyed, in the reverse order. Once all
// exist, the windows that hand something to another are given their callbacks.
class ProgramWindows {
public:
    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

private:
    template <class T>
    void Create(T*& instance);

    struct Entry {
        std::unique_ptr<ui::Form> form;
        std::function<void()> clear;
    };
    std::vector<Entry> windows_;
};

// Returns when the message loop has ended and the windows are destroyed.
int ProgramStart(int& argc, char** argv);
