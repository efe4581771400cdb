// The build's identity, as the bundler wrote it.
export const BUILD = {
  version: APP_VERSION,
  commit: BUILD_COMMIT,
  time: BUILD_TIME,
} as const;
