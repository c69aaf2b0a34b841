// Keeps the host library non-empty while its backends are being written.
namespace pc {
int host_stub_anchor = 0;
}
