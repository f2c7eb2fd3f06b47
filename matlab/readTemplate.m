function result = readTemplate(file)
% READTEMPLATE  Reads a template that writeTemplate kept.
%   result = readTemplate(file) returns a struct with the fields elements
%   (column vectors orient, x, y, mean, gain), options, filter, names and
%   imageScore (of the training images), as learnTemplate returns them,
%   without the sketches and images. scoreImages and drawScoredImages take
%   it. Numbers read back exactly as they were written; null reads as NaN.
%
%   Errors:
%     readTemplate:unreadableFile  the file cannot be opened
%     readTemplate:badFile         not JSON, or not a tavrin-template of
%                                  version 1 with every part in its place
%     readTemplate:otherFilter     its filter parameters differ from those
%                                  this front end computes from its options
%     learnTemplate:badOption      an option out of range
%
%   See also WRITETEMPLATE, SCOREIMAGES.

[fid, message] = fopen(file, 'r');
if fid < 0
  error('readTemplate:unreadableFile', 'cannot open %s: %s', file, message);
end
text = fread(fid, Inf, '*char')';
fclose(fid);
doc = parseJson(text, file);
if ~isstruct(doc) || ~isfield(doc, 'format') || ~isequal(doc.format, 'tavrin-template')
  error('readTemplate:badFile', '%s is not a tavrin-template file', file);
end
if ~isfield(doc, 'version') || ~isequal(doc.version, 1)
  error('readTemplate:badFile', '%s is a tavrin-template of a version other than 1', file);
end
parts = {'options', 'filter', 'elements', 'training'};
for k = 1:numel(parts)
  if ~isfield(doc, parts{k})
    error('readTemplate:badFile', '%s has no "%s"', file, parts{k});
  end
end
options = doc.options;
if ~isstruct(options)
  error('readTemplate:badFile', '%s: "options" is not an object', file);
end
for name = fieldnames(options)'
  options.(name{1}) = numbers(options.(name{1}), file, ['options.' name{1}]);
end
result.options = tavrinCore('options', options);

fields = {'orient', 'x', 'y', 'mean', 'gain'};
list = doc.elements;
if ~iscell(list)
  error('readTemplate:badFile', '%s: "elements" is not a list', file);
end
for f = 1:numel(fields)
  column = zeros(numel(list), 1);
  for k = 1:numel(list)
    if ~isstruct(list{k}) || ~isfield(list{k}, fields{f})
      error('readTemplate:badFile', '%s: element %d has no "%s"', file, k, fields{f});
    end
    column(k) = numbers(list{k}.(fields{f}), file, sprintf('elements[%d].%s', k - 1, fields{f}));
  end
  result.elements.(fields{f}) = column;
end
if isempty(list)
  result.elements = cell2struct(repmat({zeros(0, 1)}, numel(fields), 1), fields, 1);
end

result.filter = doc.filter;
if ~isstruct(result.filter)
  error('readTemplate:badFile', '%s: "filter" is not an object', file);
end
for name = fieldnames(result.filter)'
  if ~ischar(result.filter.(name{1}))
    result.filter.(name{1}) = numbers(result.filter.(name{1}), file, ['filter.' name{1}]);
  end
end
expected = tavrinCore('filterParameters', result.options);
for name = fieldnames(expected)'
  if ~isfield(result.filter, name{1}) || ~sameValue(result.filter.(name{1}), expected.(name{1}))
    error('readTemplate:otherFilter', ['%s was made with a filter whose %s differs from the one this ' ...
          'front end makes for its options'], file, name{1});
  end
end
training = doc.training;
if ~isstruct(training) || ~isfield(training, 'names') || ~isfield(training, 'imageScore') || ...
   ~iscell(training.names) || ~all(cellfun(@ischar, training.names))
  error('readTemplate:badFile', '%s: "training" needs a list of names and a list imageScore', file);
end
result.names = training.names(:)';
result.imageScore = numbers(training.imageScore, file, 'training.imageScore');
result.imageScore = result.imageScore(:);
if numel(result.imageScore) ~= numel(result.names)
  error('readTemplate:badFile', '%s: %d names but %d scores', file, numel(result.names), numel(result.imageScore));
end
end

function same = sameValue(a, b)
if ischar(b)
  same = isequal(a, b);
else
  same = isnumeric(a) && isequal(size(a(:)), size(b(:))) && all(abs(a(:) - b(:)) <= 1e-12 * max(1, abs(b(:))));
end
end

function v = numbers(v, file, name)
% A number, a list of numbers or null (NaN) as a row of doubles; true and
% false as 1 and 0.
if iscell(v)
  if ~all(cellfun(@(x) (isnumeric(x) || islogical(x)) && isscalar(x), v))
    error('readTemplate:badFile', '%s: %s is not a list of numbers', file, name);
  end
  v = cellfun(@double, v);
  v = reshape(v, 1, []);
elseif (isnumeric(v) || islogical(v)) && isscalar(v)
  v = double(v);
else
  error('readTemplate:badFile', '%s: %s is not a number', file, name);
end
end

function value = parseJson(text, file)
% Numbers are read with str2double, which reads every 17-digit decimal
% back to the double it came from. Objects become structs (keys made valid
% field names), arrays cells, null NaN.
pattern = '"(?:[^"\\]|\\.)*"|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?|true|false|null|[{}\[\]:,]';
[tokens, starts, ends] = regexp(text, pattern, 'match', 'start', 'end');
covered = false(size(text));
for k = 1:numel(starts)
  covered(starts(k):ends(k)) = true;
end
stray = find(~covered & ~isspace(text), 1);
if ~isempty(stray)
  error('readTemplate:badFile', '%s is not JSON: unexpected text at character %d', file, stray);
end
[value, next] = parseValue(tokens, 1, file);
if next <= numel(tokens)
  error('readTemplate:badFile', '%s is not JSON: text after the end', file);
end
end

function [value, k] = parseValue(tokens, k, file)
if k > numel(tokens)
  error('readTemplate:badFile', '%s is not JSON: it ends too early', file);
end
t = tokens{k};
k = k + 1;
switch t(1)
  case '{'
    value = struct();
    if k <= numel(tokens) && strcmp(tokens{k}, '}')
      k = k + 1;
      return;
    end
    while true
      if k > numel(tokens) || tokens{k}(1) ~= '"'
        error('readTemplate:badFile', '%s is not JSON: an object key is missing', file);
      end
      key = unquote(tokens{k});
      key = regexprep(key, '\W', '_');
      if isempty(key) || ~isletter(key(1))
        key = ['x' key];
      end
      expect(tokens, k + 1, ':', file);
      [value.(key), k] = parseValue(tokens, k + 2, file);
      if expect(tokens, k, {',', '}'}, file) == '}'
        k = k + 1;
        return;
      end
      k = k + 1;
    end
  case '['
    value = {};
    if k <= numel(tokens) && strcmp(tokens{k}, ']')
      k = k + 1;
      return;
    end
    while true
      [value{end + 1}, k] = parseValue(tokens, k, file); %#ok<AGROW>
      if expect(tokens, k, {',', ']'}, file) == ']'
        k = k + 1;
        return;
      end
      k = k + 1;
    end
  case '"'
    value = unquote(t);
  otherwise
    if strcmp(t, 'true')
      value = true;
    elseif strcmp(t, 'false')
      value = false;
    elseif strcmp(t, 'null')
      value = NaN;
    elseif any(t(1) == '-0123456789')
      value = str2double(t);
    else
      error('readTemplate:badFile', '%s is not JSON: unexpected "%s"', file, t);
    end
end
end

function c = expect(tokens, k, allowed, file)
if k > numel(tokens) || ~any(strcmp(tokens{k}, allowed))
  error('readTemplate:badFile', '%s is not JSON: expected %s', file, strjoin(cellstr(allowed), ' or '));
end
c = tokens{k};
end

function s = unquote(t)
% The text of a JSON string, as UTF-8 bytes.
body = t(2:end - 1);
s = '';
k = 1;
while k <= numel(body)
  c = body(k);
  if c ~= '\'
    s(end + 1) = c; %#ok<AGROW>
    k = k + 1;
    continue;
  end
  e = body(k + 1);
  k = k + 2;
  simple = struct('b', 8, 'f', 12, 'n', 10, 'r', 13, 't', 9);
  if isfield(simple, e)
    s(end + 1) = char(simple.(e)); %#ok<AGROW>
  elseif e == 'u'
    code = hex2dec(body(k:k + 3));
    k = k + 4;
    if code >= 55296 && code < 56320 && k + 5 <= numel(body) && body(k) == '\' && body(k + 1) == 'u'
      low = hex2dec(body(k + 2:k + 5));   % a surrogate pair
      code = 65536 + (code - 55296) * 1024 + (low - 56320);
      k = k + 6;
    end
    s = [s utf8(code)]; %#ok<AGROW>
  else
    s(end + 1) = e; %#ok<AGROW>
  end
end
end

function bytes = utf8(code)
if code < 128
  bytes = char(code);
elseif code < 2048
  bytes = char([192 + floor(code / 64), 128 + mod(code, 64)]);
elseif code < 65536
  bytes = char([224 + floor(code / 4096), 128 + mod(floor(code / 64), 64), 128 + mod(code, 64)]);
else
  bytes = char([240 + floor(code / 262144), 128 + mod(floor(code / 4096), 64), ...
                128 + mod(floor(code / 64), 64), 128 + mod(code, 64)]);
end
end
