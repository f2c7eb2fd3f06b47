function make(varargin)
% MAKE  Build the Tavrin1 command into this folder, in Octave or in MATLAB.
%
%   make              optimised build
%   make('debug')     with debugging information and no optimisation
%
%   Run it from any folder; then add this folder to the path:
%     addpath(fileparts(which('make')))
%   Octave builds with mkoctfile --mex, MATLAB with mex and its
%   separate-complex API (the command reads its data with mxGetPr).
here = fileparts(mfilename('fullpath'));
root = fileparts(here);
parts = {'gateway', 'scoring', 'buckets', 'selection'};
files = {};
for k = 1:numel(parts)
  found = dir(fullfile(root, 'src', parts{k}, '*.cpp'));
  for j = 1:numel(found)
    % The invariant check of the bucket lists serves the tests only.
    if ~strcmp(found(j).name, 'bucket_check.cpp')
      files{end + 1} = fullfile(root, 'src', parts{k}, found(j).name); %#ok<AGROW>
    end
  end
end
flags = '-O2 -std=c++17 -pthread';
if nargin > 0 && strcmp(varargin{1}, 'debug')
  flags = '-g -O0 -std=c++17 -pthread';
end
output = fullfile(here, 'Tavrin1');
if exist('OCTAVE_VERSION', 'builtin')
  old = getenv('CXXFLAGS');
  setenv('CXXFLAGS', flags);
  cleanup = onCleanup(@() setenv('CXXFLAGS', old));
  [text, status] = mkoctfile('--mex', '-o', output, files{:});
  if status ~= 0
    error('make:build', 'mkoctfile failed:\n%s', text);
  end
else
  mex('-R2017b', ['CXXFLAGS=$CXXFLAGS ' flags], ['LDFLAGS=$LDFLAGS -pthread'], ...
      '-output', output, files{:});
end
fprintf('Built %s\n', output);
end
