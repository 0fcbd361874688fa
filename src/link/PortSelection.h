#pragma once

// The positions selected in the PC port and speed lists; -1 means none.
namespace ardenza {

struct PortSelection {
    int comPosition = -1;
    int baudPosition = -1;
};

} // namespace ardenza
