function [folder, p] = pictureOptions(caller, folder, imageSize, args)
% PICTUREOPTIONS  The folder and the options of the picture writers.
%   [folder, p] = pictureOptions(caller, folder, imageSize, args) checks
%   the folder (a non-empty text, made if missing) and the options in the
%   cell args: a scale first (a number), then name-value pairs or a struct:
%     scale     enlargement, a whole number >= 1; default
%               max(1, round(320/max(imageSize))), 4 for 80-pixel images
%     maxTiles  at most this many tiles per grid (default 64)
%     order     'input' (default), 'descend' or 'ascend': the order of the
%               image tiles, by score for the last two
%   Errors: caller:badFolder, caller:badScale, caller:badOption.
if ~(ischar(folder) || (isa(folder, 'string') && isscalar(folder))) || isempty(char(folder))
  error([caller ':badFolder'], 'the output folder must be a non-empty text, the name of a folder');
end
folder = char(folder);
p = struct('scale', max(1, round(320 / max(imageSize))), 'maxTiles', 64, 'order', 'input');
if ~isempty(args) && isnumeric(args{1})
  p.scale = args{1};
  args = args(2:end);
end
if ~isempty(args) && isstruct(args{1}) && isscalar(args{1})
  given = args{1};
  args = args(2:end);
else
  given = struct();
end
if mod(numel(args), 2) ~= 0 || ~all(cellfun(@ischar, args(1:2:end)))
  error([caller ':badOption'], 'options come as name-value pairs or a struct');
end
for k = 1:2:numel(args)
  given.(args{k}) = args{k + 1};
end
for name = fieldnames(given)'
  if ~isfield(p, name{1})
    error([caller ':badOption'], 'unknown option ''%s''', name{1});
  end
  p.(name{1}) = given.(name{1});
end
if ~(isnumeric(p.scale) && isscalar(p.scale) && isreal(p.scale) && isfinite(p.scale) && ...
     p.scale >= 1 && p.scale == round(p.scale))
  error([caller ':badScale'], 'scale must be a whole number of at least 1');
end
p.scale = double(p.scale);
if ~(isnumeric(p.maxTiles) && isscalar(p.maxTiles) && isreal(p.maxTiles) && isfinite(p.maxTiles) && ...
     p.maxTiles >= 1 && p.maxTiles == round(p.maxTiles))
  error([caller ':badOption'], 'option maxTiles must be a whole number of at least 1');
end
p.maxTiles = double(p.maxTiles);
if ~(ischar(p.order) && any(strcmp(p.order, {'input', 'descend', 'ascend'})))
  error([caller ':badOption'], 'option order must be ''input'', ''descend'' or ''ascend''');
end
if ~exist(folder, 'dir')
  [ok, message] = mkdir(folder);
  if ~ok
    error([caller ':badFolder'], 'cannot make the folder %s: %s', folder, message);
  end
end
end
