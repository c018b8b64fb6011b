# The two commands: `make run` and `make test` (and `make build` beneath
# them). Each first installs what is missing, then lets CMake and Ninja
# rebuild only what changed, so a second run with nothing changed is quick.
BUILD_DIR ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: deps build run test clean install uninstall package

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
	cmake --build $(BUILD_DIR) --target test_programs
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

# Installing, for the user who runs it (no root): the program where updates
# can replace it, a menu entry with the icon and the kestrova-pdv command.
# INSTALL_DIR picks the program's folder; the default is under the user's
# data folder. `make uninstall` removes what the install put, never the data.
# A build that root made (root alone installs the Debian packages) the user
# cannot update, so it is installed as it stands.
INSTALL_NEEDS := $(shell [ ! -e $(BUILD_DIR) ] || [ -w $(BUILD_DIR) ] && echo build)
install: $(INSTALL_NEEDS)
	@$(if $(INSTALL_NEEDS),,echo "$(BUILD_DIR)/ é de outro usuário: instalando o que já está compilado lá.")
	@tools/install.sh $(BUILD_DIR) "$(INSTALL_DIR)"

uninstall:
	@tools/uninstall.sh "$(INSTALL_DIR)"

# The machine-wide install: a .deb in $(BUILD_DIR) for apt (updates then come
# with the package).
package: build
	cd $(BUILD_DIR) && cpack

clean:
	rm -rf $(BUILD_DIR) dist
