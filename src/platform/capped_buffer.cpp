/*
 * Accumulates one child output stream up to `limit` bytes, setting `truncated` once anything is
 * dropped; Bytes then returns the held bytes with TruncationMarker appended.
 */
#include "platform/capped_buffer.h"

#include "platform/runner.h"

namespace quill::platform {

size_t cappedBuffer::Write(std::string_view chunk) {
  // Zero once buf already holds `limit` bytes or more, so the unsigned subtraction never wraps.
  size_t room = limit > buf.size() ? limit - buf.size() : 0;
  if (room >= chunk.size()) {
    buf.append(chunk);
    return chunk.size();
  }
  buf.append(chunk.substr(0, room));
  truncated = true;
  return chunk.size();
}

std::string cappedBuffer::Bytes() const {
  if (!truncated) return buf;
  std::string out;
  out.reserve(buf.size() + TruncationMarker.size());
  out.append(buf);
  out.append(TruncationMarker);
  return out;
}

}  // namespace quill::platform
