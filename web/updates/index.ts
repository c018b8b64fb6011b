// The desktop updater, page side. So far: the build's version constants,
// compiled in from the values the embedded /version.json is written from.
//
// Easy to get wrong: under Vitest the build step does not run, so the
// constants read as a development build (0.0.0); never compare against them
// in tests as if they were the shipped version.
export { APP_VERSION, APP_BASE_VERSION, APP_BUILD_ID, APP_BUILD_DATE, APP_BUILD_COMMIT } from './version';
