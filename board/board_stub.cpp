/*
 * Defines one integer, initialised to zero, in the board namespace.
 */
namespace board {
int board_stub_anchor = 0;
}
