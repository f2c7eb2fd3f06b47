function make(varargin)
% MAKE  Build the Tavrin1 command into this folder, in Octave or in MATLAB.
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
%   separate-complex API (the command reads its data with mxGetPr).
here = fileparts(mfilename('fullpath'));
root = fileparts(here);
% The one list of sources, shared with the CMake and Python builds.
files = {};
libs = {};
includes = {};
lines = strsplit(fileread(fullfile(root, 'src', 'sources.txt')), sprintf('\n'));
for k = 1:numel(lines)
  entry = regexp(lines{k}, '^(core|mex|lib|dynlib|include) (\S+)', 'tokens', 'once');
  if isempty(entry)
    continue;
  end
  switch entry{1}
    case 'lib'
      % Linked statically, after the sources, its symbols kept inside the MEX
      % file (MATLAB loads its own copies of some of these libraries).
      libs{end + 1} = ['-l:lib' entry{2} '.a']; %#ok<AGROW>
    case 'dynlib'
      libs{end + 1} = ['-l' entry{2}]; %#ok<AGROW>
    case 'include'
      includes{end + 1} = ['-I/usr/include/' entry{2}]; %#ok<AGROW>
    otherwise
      files{end + 1} = fullfile(root, entry{2}); %#ok<AGROW>
  end
end
% Every build rounds alike: no fused multiply-add, whatever the compiler's default.
common = '-std=c++17 -pthread -ffp-contract=off';
flags = ['-O2 ' common];
ldflags = '-pthread -Wl,--exclude-libs,ALL';
if nargin > 0 && strcmp(varargin{1}, 'debug')
  flags = ['-g -O0 ' common];
elseif nargin > 0 && strcmp(varargin{1}, 'sanitize')
  sanitizers = '-fsanitize=address,undefined';
  flags = ['-g -O1 -fno-omit-frame-pointer -fno-sanitize-recover=all ' sanitizers ' ' common];
  ldflags = [sanitizers ' -pthread -Wl,--exclude-libs,ALL'];
end
folder = here;
if nargin > 1
  folder = varargin{2};
end
output = fullfile(folder, 'Tavrin1');
if exist('OCTAVE_VERSION', 'builtin')
  old = {getenv('CXXFLAGS'), getenv('LDFLAGS')};
  % Octave's compact storage forms are checked for (typeinfo).
  setenv('CXXFLAGS', [flags ' -DTAVRIN_OCTAVE']);
  setenv('LDFLAGS', ldflags);
  cleanup = onCleanup(@() cellfun(@setenv, {'CXXFLAGS', 'LDFLAGS'}, old));
  [text, status] = mkoctfile('--mex', ['-I' root], includes{:}, '-o', output, files{:}, libs{:});
  if status ~= 0
    error('make:build', 'mkoctfile failed:\n%s', text);
  end
else
  mex('-R2017b', ['CXXFLAGS=$CXXFLAGS ' flags], ['LDFLAGS=$LDFLAGS ' ldflags], ...
      ['-I' root], includes{:}, '-output', output, files{:}, libs{:});
end
% The session may have found the help file Tavrin1.m already: look again, so
% that the new command is what Tavrin1 calls from now on.
clear('Tavrin1');
rehash();
fprintf('Built %s\n', output);
end
