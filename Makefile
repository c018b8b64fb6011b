# The two commands: `make run` and `make test` (and `make build` beneath
# them). Each first installs what is missing, then lets CMake and Ninja
# rebuild only what changed, so a second run with nothing changed is quick.
BUILD_DIR ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: deps build run test clean

deps:
	@tools/install-deps.sh

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR)

run: build
	@tools/run.sh $(BUILD_DIR)/kestrova-pdv

# Host (GoogleTest), web (Vitest, type check) and end-to-end suites, all
# through CTest so its summary counts every test. End-to-end tests hold a
# lock of their own, so running in parallel is safe.
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

clean:
	rm -rf $(BUILD_DIR) dist
