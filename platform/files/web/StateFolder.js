// The state folder in the page: the player's bookmarks and settings ($XDG_STATE_HOME/morvi, by
// default $HOME/.local/state/morvi) are kept in the browser's IndexedDB across visits. Before
// the player starts, the folder is mounted (Emscripten's IDBFS) and filled from IndexedDB;
// platform/files/web/LastingState.cpp asks for a copy back after each file the player writes
// there. Linked ahead of the player's own JavaScript (--pre-js).

Module.preRun = [].concat(Module.preRun || []);
Module.preRun.push(() => {
  // As platform::UserStateFolder finds it. A page may set ENV.XDG_STATE_HOME or ENV.HOME in a
  // preRun of its own, which runs before this one; Emscripten's HOME is /home/web_user.
  const home = ENV.HOME || '/home/web_user';
  const state = (typeof ENV.XDG_STATE_HOME === 'string' && ENV.XDG_STATE_HOME[0] === '/')
      ? ENV.XDG_STATE_HOME : home + '/.local/state';
  const folder = state.replace(/\/+$/, '') + '/morvi';
  try {
    FS.mkdirTree(folder);
    FS.mount(IDBFS, {}, folder);
  } catch (error) {
    console.warn('morvi: bookmarks and settings are not kept in this browser: ' + error);
    return;
  }
  Module.morviStateFolder = folder;

  addRunDependency('morvi-state');
  FS.syncfs(true, (error) => {
    if (error) {
      console.warn('morvi: bookmarks and settings kept in this browser could not be read: ' +
                   error);
    }
    removeRunDependency('morvi-state');
  });

  // One copy to IndexedDB at a time; changes made meanwhile are copied by one more afterwards.
  let copying = false, again = false;
  Module.morviKeepState = () => {
    if (copying) {
      again = true;
      return;
    }
    copying = true;
    FS.syncfs(false, (error) => {
      copying = false;
      if (error) {
        console.warn('morvi: bookmarks and settings could not be kept in this browser: ' +
                     error);
      }
      if (again) {
        again = false;
        Module.morviKeepState();
      }
    });
  };
});
