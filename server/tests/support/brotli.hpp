#pragma once
// Decoding a brotli body as a client would, to compare it with the plain reply.
#include <brotli/decode.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::test {

// Nothing when the body is not one whole brotli stream.
inline std::optional<std::string> unbrotli(const std::string& packed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
  std::size_t avail_in = packed.size();
  std::string out;
  BrotliDecoderResult result;
  do {
    std::uint8_t buffer[65536];
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

}  // namespace zelko::test
