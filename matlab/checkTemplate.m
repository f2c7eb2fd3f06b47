function opts = checkTemplate(result, fields, caller)
% CHECKTEMPLATE  Checks that result is a learned template; its options.
%   opts = checkTemplate(result, fields, caller) raises caller:badResult
%   unless result is a scalar struct with the fields named in the cell
%   fields and, among them, elements holds the numeric column vectors
%   orient, x, y, mean and gain of one length. It returns the options of
%   result, checked as learnTemplate checks them.
if ~isstruct(result) || ~isscalar(result)
  error([caller ':badResult'], 'the template must be the struct that learnTemplate or readTemplate returns, not a %s', ...
        class(result));
end
for k = 1:numel(fields)
  if ~isfield(result, fields{k})
    error([caller ':badResult'], 'the template lacks the field %s', fields{k});
  end
end
if isfield(result, 'elements')
  e = result.elements;
  names = {'orient', 'x', 'y', 'mean', 'gain'};
  for k = 1:numel(names)
    if ~isstruct(e) || ~isscalar(e) || ~isfield(e, names{k}) || ~isnumeric(e.(names{k})) || ...
       numel(e.(names{k})) ~= numel(e.orient)
      error([caller ':badResult'], 'the template lacks the element vector elements.%s', names{k});
    end
  end
end
opts = struct();
if isfield(result, 'options')
  opts = tavrinCore('options', result.options);
end
end
