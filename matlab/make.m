function make(varargin)
% MAKE  Build the Tavrin1 and tavrinCore commands into this folder, in Octave or in MATLAB.
%
%   make              optimised build
%   make('debug')     with debugging information and no optimisation
%   make('sanitize')  with AddressSanitizer and UndefinedBehaviorSanitizer
%                     (gcc); Octave must then run with their runtimes
%                     preloaded, as scripts/test.sh does
%   make(mode, folder)  builds into folder instead of this one
%
%   Run it from any folder; then add this folder to the path:
%     addpath(fileparts(which('make')))
%   Octave builds with mkoctfile --mex, MATLAB with mex and its
%   separate-complex API (the commands read their data with mxGetPr).
%   Tavrin1 is the 26-argument learning command; tavrinCore is the way of
%   learnTemplate and the other functions here into the run from images to
%   a template. The core is compiled once and linked into both, with the
%   libraries of src/sources.txt linked statically and their symbols kept
%   inside each command, so that a command loaded into MATLAB (which brings
%   its own libpng, libjpeg, libtiff, zlib, FFTW and FreeType) uses the
%   copies it was built with: src/libs/copy_libs.sh copies them first,
%   renaming the few references to libc's and libstdc++'s data that Debian's
%   static builds make and a module cannot. Each command exports mexFunction
%   alone.
here = fileparts(mfilename('fullpath'));
root = fileparts(here);
% The one list of sources, shared with the CMake and Python builds.
groups = struct('core', {{}}, 'mex', {{}}, 'coremex', {{}}, 'lib', {{}}, 'include', {{['-I' root]}});
lines = strsplit(fileread(fullfile(root, 'src', 'sources.txt')), sprintf('\n'));
for k = 1:numel(lines)
  entry = regexp(lines{k}, '^(core|mex|coremex|lib|libdata|include) (\S+)', 'tokens', 'once');
  if isempty(entry)
    continue;
  end
  switch entry{1}
    case 'lib'
      groups.lib{end + 1} = ['-l:lib' entry{2} '.a'];
    case 'libdata'
      groups.core{end + 1} = fullfile(root, entry{2});
    case 'include'
      groups.include{end + 1} = ['-I/usr/include/' entry{2}];
    otherwise
      groups.(entry{1}){end + 1} = fullfile(root, entry{2});
  end
end
% Every build rounds alike: no fused multiply-add, whatever the compiler's default.
common = '-std=c++17 -pthread -ffp-contract=off';
flags = ['-O2 ' common];
ldflags = '-pthread';
if nargin > 0 && strcmp(varargin{1}, 'debug')
  flags = ['-g -O0 ' common];
elseif nargin > 0 && strcmp(varargin{1}, 'sanitize')
  sanitizers = '-fsanitize=address,undefined';
  flags = ['-g -O1 -fno-omit-frame-pointer -fno-sanitize-recover=all ' sanitizers ' ' common];
  ldflags = [sanitizers ' -pthread'];
end
ldflags = [ldflags ' -Wl,--exclude-libs,ALL -Wl,-Bsymbolic'];
folder = here;
if nargin > 1
  folder = varargin{2};
end
objects = tempname();
mkdir(objects);
removeObjects = onCleanup(@() rmdir(objects, 's'));
% The static libraries, copied beside the objects with their references to
% libc's and libstdc++'s data renamed, linked from there.
[status, text] = system(sprintf('sh "%s" "%s"', fullfile(root, 'src', 'libs', 'copy_libs.sh'), objects));
if status ~= 0
  error('make:libs', 'copying the static libraries failed:\n%s', text);
end
groups.lib = [{['-L' objects]}, groups.lib];
commands = {'Tavrin1', groups.mex; 'tavrinCore', groups.coremex};
% One object per core source, named after it (the names are distinct).
core = cellfun(@(source) objectFile(source, objects), groups.core, 'UniformOutput', false);
if exist('OCTAVE_VERSION', 'builtin')
  old = {getenv('CXXFLAGS'), getenv('LDFLAGS')};
  % Octave's compact storage forms are checked for (typeinfo).
  setenv('CXXFLAGS', [flags ' -DTAVRIN_OCTAVE']);
  setenv('LDFLAGS', ldflags);
  restore = onCleanup(@() cellfun(@setenv, {'CXXFLAGS', 'LDFLAGS'}, old));
  % MATLAB's mex exports mexFunction alone by itself.
  exports = ['-Wl,--version-script=' fullfile(root, 'src', 'gateway', 'exports.map')];
  for k = 1:numel(groups.core)
    mkoctfileOrFail('-c', groups.include{:}, '-o', core{k}, groups.core{k});
  end
  for c = 1:size(commands, 1)
    mkoctfileOrFail('--mex', groups.include{:}, '-o', fullfile(folder, commands{c, 1}), commands{c, 2}{:}, core{:}, ...
                    groups.lib{:}, exports);
  end
else
  mex('-c', ['CXXFLAGS=$CXXFLAGS ' flags], groups.include{:}, '-outdir', objects, groups.core{:});
  for c = 1:size(commands, 1)
    mex('-R2017b', ['CXXFLAGS=$CXXFLAGS ' flags], ['LDFLAGS=$LDFLAGS ' ldflags], ...
        ['LINKLIBS=' strjoin(groups.lib, ' ') ' $LINKLIBS'], groups.include{:}, ...
        '-output', fullfile(folder, commands{c, 1}), commands{c, 2}{:}, core{:});
  end
end
% The session may have found the help files Tavrin1.m and tavrinCore.m
% already: look again, so that the new commands are what they call from now on.
clear('Tavrin1', 'tavrinCore');
rehash();
fprintf('Built %s and %s\n', fullfile(folder, 'Tavrin1'), fullfile(folder, 'tavrinCore'));
end

function mkoctfileOrFail(varargin)
[text, status] = mkoctfile(varargin{:});
if status ~= 0
  error('make:build', 'mkoctfile failed:\n%s', text);
end
end

function object = objectFile(source, folder)
[~, name] = fileparts(source);
object = fullfile(folder, [name '.o']);
end
